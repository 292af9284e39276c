// Message-thread CPU time of the open editor while audio runs: the editor at 1000 x 577 in a
// real window (run under xvfb-run), blocks processed at the real-time rate on another thread.
// It measures and prints; it asserts nothing.
#include "editor/OmbrathaneEditor.h"
#include "look/RealWindow.h"
#include "plugin/OmbrathanePlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1.0e-9;
}

struct Load
{
    double cpuSeconds, wallSeconds;
    double percent() const { return 100.0 * cpuSeconds / wallSeconds; }
};

// Runs the message loop for at least the given time, sleeping between messages as a host's
// loop does, and returns the CPU time it took against the time that passed.
Load pumpAndMeasure(double seconds)
{
    struct Wake : juce::Timer // the loop only returns after a message
    {
        void timerCallback() override {}
    } wake;
    wake.startTimer(100);
    const auto cpuStart = threadCpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() < start + seconds * 1000.0)
        juce::detail::dispatchNextMessageOnSystemQueue(false);
    return {threadCpuSeconds() - cpuStart, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0};
}

struct TickCounter : brivane::face::Host::MeterListener
{
    void meterTick(double) override { ++ticks; }
    int ticks = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!brivane::testing::prepareWindowManagerAtoms())
    {
        std::fprintf(stderr, "needs a display (xvfb-run)\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    brivane::OmbrathanePlugin plugin;
    plugin.prepareToPlay(rate, block);

    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            float phase = 0.0f;
            auto next = std::chrono::steady_clock::now();
            while (running)
            {
                for (int i = 0; i < block; ++i, phase += 0.0577f)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i,
                                         0.3f * std::sin(phase) * (1.0f + 0.5f * std::sin(phase * 0.001f)));
                plugin.processBlock(buffer, midi);
                next += std::chrono::microseconds((long long)(1.0e6 * block / rate));
                std::this_thread::sleep_until(next);
            }
        });

    const auto idle = pumpAndMeasure(seconds / 2);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorAndMakeActive());
    auto& card = dynamic_cast<brivane::OmbrathaneEditor&>(*editor).getContent().card;
    TickCounter counter;
    card.addMeterListener(&counter);
    juce::DocumentWindow window("Ombrathane 670 bench", juce::Colours::black, 0);
    window.setContentNonOwned(editor.get(), true);
    window.setVisible(true);
    pumpAndMeasure(1.0); // first paint and caches
    counter.ticks = 0;
    const auto busy = pumpAndMeasure(seconds);
    const auto ticks = counter.ticks;
    card.removeMeterListener(&counter);

    window.clearContentComponent();
    plugin.editorBeingDeleted(editor.get());
    editor.reset();
    running = false;
    audio.join();

    std::printf("editor 1000x577, %.1f s with audio running, %d ticks (%.1f per second)\n", busy.wallSeconds,
                ticks, ticks / busy.wallSeconds);
    std::printf("message thread CPU: %.2f ms per second = %.2f %% of one core (no editor: %.2f %%)\n",
                10.0 * busy.percent(), busy.percent(), idle.percent());
    return 0;
}
