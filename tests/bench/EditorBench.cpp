// Message-thread CPU time of the open editor while audio runs: the editor at 1000 x 577 in a
// real window (run under xvfb-run), blocks processed at the real-time rate on another thread.
// With --ticks N it steps N editor ticks by hand instead, each after 1/30 s of audio processed
// on the message thread and followed by the repaint it asked for: under
// valgrind --tool=callgrind --collect-atstart=no only the ticks and their repaints are counted,
// a figure that does not depend on the machine's load.
// It measures and prints; it asserts nothing.
#include "editor/OmbrathaneEditor.h"
#include "look/RealWindow.h"
#include "plugin/OmbrathanePlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

// Under valgrind --tool=callgrind the measured stretch is dumped on its own, so its instruction
// count can be read apart from start-up and teardown; elsewhere the requests do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_TOGGLE_COLLECT
#endif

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

// A tone whose level swings slowly, so both needles keep moving.
class Tone
{
public:
    void fill(juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.0577f)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample(ch, i, 0.3f * std::sin(phase) * (1.0f + 0.5f * std::sin(phase * 0.001f)));
    }

private:
    float phase = 0.0f;
};

struct PaintCounter : juce::ComponentListener
{
    void componentPainted(juce::Component&, const juce::ComponentPaintDiagnostics&) override { ++paints; }
    int paints = 0;
};

struct TickCounter : brivane::face::Host::MeterListener
{
    void meterTick(double) override { ++ticks; }
    int ticks = 0;
};
} // namespace

int main(int argc, char** argv)
{
    const bool stepped = argc > 2 && juce::String(argv[1]) == "--ticks";
    const double seconds = !stepped && argc > 1 ? std::atof(argv[1]) : 10.0;
    const int steppedTicks = stepped ? std::max(1, std::atoi(argv[2])) : 0;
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

    std::atomic<bool> running{!stepped};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            Tone tone;
            auto next = std::chrono::steady_clock::now();
            while (running)
            {
                tone.fill(buffer);
                plugin.processBlock(buffer, midi);
                next += std::chrono::microseconds((long long)(1.0e6 * block / rate));
                std::this_thread::sleep_until(next);
            }
        });

    const auto idle = stepped ? Load{0.0, 1.0} : pumpAndMeasure(seconds / 2);

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorAndMakeActive());
    auto& ombrathaneEditor = dynamic_cast<brivane::OmbrathaneEditor&>(*editor);
    auto& card = ombrathaneEditor.getContent().card;
    TickCounter counter;
    card.addMeterListener(&counter);
    juce::DocumentWindow window("Ombrathane 670 bench", juce::Colours::black, 0);
    window.setContentNonOwned(editor.get(), true);
    window.setVisible(true);
    pumpAndMeasure(1.0); // first paint and caches

    if (stepped)
    {
        ombrathaneEditor.stopTimer();
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        Tone tone;
        double tickCpu = 0.0;
        counter.ticks = 0;
        PaintCounter meterPaints;
        for (auto& channel : card.panel.channels)
            channel.meter->addComponentListener(&meterPaints);
        // A second of ticks first, uncounted: a slow start (as under valgrind) leaves whole-window
        // repaints behind that are no part of the steady state.
        const int warmUp = brivane::OmbrathaneEditor::tickHz;
        for (int tick = -warmUp; tick < steppedTicks; ++tick)
        {
            for (int done = 0; done < (int)rate / brivane::OmbrathaneEditor::tickHz; done += block)
            {
                tone.fill(buffer);
                plugin.processBlock(buffer, midi);
            }
            if (tick == 0)
            {
                counter.ticks = 0;
                meterPaints.paints = 0;
            }
            if (tick >= 0)
                CALLGRIND_TOGGLE_COLLECT;
            const auto cpuStart = threadCpuSeconds();
            // What the editor's timer does, with the nominal interval, then the rest of the
            // tick's time in the message loop, where the repaint it asked for happens.
            plugin.pushParametersToTree();
            card.broadcastMeterTick(1.0 / brivane::OmbrathaneEditor::tickHz);
            pumpAndMeasure(1.0 / brivane::OmbrathaneEditor::tickHz);
            if (tick >= 0)
            {
                tickCpu += threadCpuSeconds() - cpuStart;
                CALLGRIND_TOGGLE_COLLECT;
            }
        }
        CALLGRIND_DUMP_STATS_AT("ticks stepped by hand");
        for (auto& channel : card.panel.channels)
            channel.meter->removeComponentListener(&meterPaints);
        std::printf("%d meter paints\n", meterPaints.paints);
        std::printf("editor 1000x577, %d ticks stepped by hand: %.1f us of message thread CPU per tick "
                    "= %.2f %% of one core at %d ticks per second\n",
                    counter.ticks, 1.0e6 * tickCpu / counter.ticks,
                    100.0 * tickCpu / counter.ticks * brivane::OmbrathaneEditor::tickHz,
                    brivane::OmbrathaneEditor::tickHz);
    }

    Load busy{0.0, 1.0};
    int ticks = 0;
    if (!stepped)
    {
        counter.ticks = 0;
        CALLGRIND_ZERO_STATS;
        busy = pumpAndMeasure(seconds);
        ticks = counter.ticks;
        CALLGRIND_DUMP_STATS_AT("editor open, audio running");
    }
    card.removeMeterListener(&counter);

    window.clearContentComponent();
    plugin.editorBeingDeleted(editor.get());
    editor.reset();
    running = false;
    audio.join();

    if (stepped)
        return 0;
    std::printf("editor 1000x577, %.1f s with audio running, %d ticks (%.1f per second)\n", busy.wallSeconds,
                ticks, ticks / busy.wallSeconds);
    std::printf("message thread CPU: %.2f ms per second = %.2f %% of one core (no editor: %.2f %%)\n",
                10.0 * busy.percent(), busy.percent(), idle.percent());
    return 0;
}
