// The front panel on the message thread: first paints with every cache filled on the way, a
// steady needle repaint, and the message thread's cost with the editor open while audio plays.
// Run: panel_bench (under xvfb-run -a for the last one).
#include "editor/OmbrathaneEditor.h"
#include "hosting/ScreenGrab.h"
#include "plugin/OmbrathanePlugin.h"
#include "support/PaintingInternals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
using brivane::OmbrathaneEditor;
using brivane::OmbrathanePlugin;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

struct EditorOnPlugin
{
    EditorOnPlugin()
    {
        plugin.prepareToPlay(48000.0, 256);
        editor.reset(dynamic_cast<OmbrathaneEditor*>(plugin.createEditorAndMakeActive()));
    }
    ~EditorOnPlugin()
    {
        plugin.editorBeingDeleted(editor.get());
        editor.reset();
        plugin.releaseResources();
    }
    OmbrathanePlugin plugin;
    std::unique_ptr<OmbrathaneEditor> editor;
};

void paintEditor(OmbrathaneEditor& editor, juce::Image& image, float scale)
{
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    editor.paintEntireComponent(g, false);
}

// A new editor's first paint: the panel face, both meter faces and the knob shadows rendered.
// (The knob drawing's own process-wide image caches are warm after the first iteration.)
void firstPaint(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 1000.0f;
    juce::Image image(juce::Image::ARGB, (int)state.range(0), juce::roundToInt(577.0f * scale), true);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto open = std::make_unique<EditorOnPlugin>();
        state.ResumeTiming();
        paintEditor(*open->editor, image, scale);
        state.PauseTiming();
        open.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(firstPaint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every later paint of the whole editor: blits of the cached faces and the knobs drawn.
void steadyEditorRepaint(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 1000.0f;
    juce::Image image(juce::Image::ARGB, (int)state.range(0), juce::roundToInt(577.0f * scale), true);
    EditorOnPlugin open;
    paintEditor(*open.editor, image, scale);
    for (auto _ : state)
        paintEditor(*open.editor, image, scale);
}
BENCHMARK(steadyEditorRepaint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// One needle meter as the editor shows it at 1000 x 577, its needle moving every paint.
void steadyMeterRepaint(benchmark::State& state)
{
    brivane::DialMeter meter(brivane::makeVuScale(), "OMBRATHANE");
    meter.setSize(116, 117);
    const float scale = 1000.0f / 648.0f * (float)state.range(0) / 1000.0f;
    juce::Image image(juce::Image::ARGB, juce::roundToInt(116 * scale), juce::roundToInt(117 * scale), true);
    float position = 0.5f;
    for (auto _ : state)
    {
        position = position > 0.6f ? 0.5f : position + 0.001f;
        meter.setNeedlePosition(position);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        meter.paintEntireComponent(g, false);
    }
    state.counters["faceRenders"] = brivane::testing::PaintingInternals::faceRenders(meter);
}
BENCHMARK(steadyMeterRepaint)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Feeds a tone to the processor in real time on a thread of its own, timing its blocks.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioProcessor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }
    // CPU seconds per block since the last call.
    double takeSecondsPerBlock()
    {
        const double cpu = cpuSeconds.exchange(0.0);
        const int n = blocks.exchange(0);
        return n > 0 ? cpu / n : 0.0;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 2.0 * M_PI * 220.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i,
                                     (float)(0.5 * std::sin(phase) * (1.0 + 0.5 * std::sin(phase / 300.0))));
            const double start = threadCpuSeconds();
            processor.processBlock(buffer, midi);
            double total = cpuSeconds.load();
            while (!cpuSeconds.compare_exchange_weak(total, total + threadCpuSeconds() - start))
            {
            }
            ++blocks;
            next += std::chrono::microseconds(256 * 1000000 / 48000);
            std::this_thread::sleep_until(next);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<double> cpuSeconds{0.0};
    std::atomic<int> blocks{0};
    std::thread thread;
};

// Runs the message loop as a host's does: asleep until something arrives. A heartbeat of its
// own makes sure the loop wakes to notice the end.
void pumpFor(double seconds)
{
    struct Heartbeat : juce::Timer
    {
        void timerCallback() override {}
    } heartbeat;
    heartbeat.startTimerHz(20);
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::detail::dispatchNextMessageOnSystemQueue(false);
}

// The message thread's CPU with the editor in a window at 1000 x 577 while a tone plays and both
// needles move (percent of one core), and the audio thread's cost per block with the editor
// closed and open.
void editorOpenWhileAudioPlays(benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    OmbrathanePlugin plugin;
    plugin.prepareToPlay(48000.0, 256);
    const double seconds = 5.0;
    const auto openEditor = [&plugin]
    {
        auto window = std::make_unique<juce::DocumentWindow>("panel_bench", juce::Colours::black, 0);
        window->setUsingNativeTitleBar(true);
        window->setContentOwned(plugin.createEditorAndMakeActive(), true);
        window->setVisible(true);
        return window;
    };
    const auto closeEditor = [&plugin](std::unique_ptr<juce::DocumentWindow>& window)
    {
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(window->getContentComponent());
        plugin.editorBeingDeleted(editor);
        window.reset();
    };
    {
        // This loop's own polling, with no editor: the floor under the figures below.
        pumpFor(1.0);
        const double cpuStart = threadCpuSeconds();
        pumpFor(seconds);
        state.counters["messageThreadPercentNoEditor"] = 100.0 * (threadCpuSeconds() - cpuStart) / seconds;
    }
    {
        // The editor open with nothing playing: the tick, the tree push and idle needles.
        auto window = openEditor();
        pumpFor(1.0);
        const double cpuStart = threadCpuSeconds();
        pumpFor(seconds);
        state.counters["messageThreadPercentIdle"] = 100.0 * (threadCpuSeconds() - cpuStart) / seconds;
        closeEditor(window);
    }
    AudioThread audio(plugin);
    for (auto _ : state)
    {
        pumpFor(1.0);
        audio.takeSecondsPerBlock();
        pumpFor(seconds);
        const double closedBlock = audio.takeSecondsPerBlock();

        auto window = openEditor();
        pumpFor(1.0);
        audio.takeSecondsPerBlock();
        const double cpuStart = threadCpuSeconds();
        pumpFor(seconds);
        const double messageCpu = threadCpuSeconds() - cpuStart;
        const double openBlock = audio.takeSecondsPerBlock();
        auto& panel = dynamic_cast<OmbrathaneEditor&>(*window->getContentComponent()).getContent().card.panel;
        state.counters["panelFaceRenders"] = brivane::testing::PaintingInternals::faceRenders(panel);
        state.counters["meterFaceRenders"] =
            brivane::testing::PaintingInternals::faceRenders(*panel.channels[0].meter);
        closeEditor(window);

        state.counters["messageThreadPercentOfOneCore"] = 100.0 * messageCpu / seconds;
        state.counters["audioUsPerBlockClosed"] = 1.0e6 * closedBlock;
        state.counters["audioUsPerBlockOpen"] = 1.0e6 * openBlock;
    }
    plugin.releaseResources();
}
BENCHMARK(editorOpenWhileAudioPlays)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    // Before JUCE first talks to the display: a bare server knows none of the window manager's atoms.
    brivane::testing::defineWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
