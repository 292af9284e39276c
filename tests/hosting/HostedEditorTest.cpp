#include "HostedFormats.h"
#include "ScreenGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// JUCE's own plug-in wrappers drive the message queue this way when a host owns the loop.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
using namespace brivane::testing;

// Runs the message loop for a while, as a host's idle time does.
void pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        keepXErrorsNonFatal();
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
}

// Runs every message already waiting, and those they post in turn. JUCE's host-side embedding
// posts a callback holding a raw pointer to itself for a late resize event of the plug-in's
// window; drained right before the editor goes, none is left to run after it.
void drainMessages()
{
    for (int i = 0; i < 100000 && juce::detail::dispatchNextMessageOnSystemQueue(true); ++i)
        keepXErrorsNonFatal();
}

struct Bundle
{
    const char* name;
    const char* path;
};

void PrintTo(const Bundle& b, std::ostream* os)
{
    *os << b.name;
}

// A host's window around a plug-in editor.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow(juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow("Ombrathane 670 host", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        keepXErrorsNonFatal();
        setUsingNativeTitleBar(true);
        setContentNonOwned(&editor, true);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }
    void closeButtonPressed() override {}
};

// Feeds blocks to a plug-in on a thread of its own until stopped, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread(juce::AudioProcessor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        running = false;
        thread.join();
    }
    int blocksRun() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 0.03f)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample(ch, i, 0.5f * std::sin(phase));
            processor.processBlock(buffer, midi);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

class HostedEditor : public testing::TestWithParam<Bundle>
{
protected:
    static void SetUpTestSuite() { defineWindowManagerAtoms(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto format = makeFormat(GetParam().name, GetParam().path);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, GetParam().path);
        if (found.isEmpty())
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription(*found[0], 48000.0, 256, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        formats.push_back(std::move(format));
        if (instance != nullptr)
            instance->prepareToPlay(48000.0, 256);
        return instance;
    }

    static void close(juce::AudioProcessor& p, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        drainMessages();
        p.editorBeingDeleted(editor.get());
        editor.reset();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
};

bool fitsTheAspect(juce::Rectangle<int> r)
{
    return std::abs(r.getHeight() - r.getWidth() * 577.0 / 1000.0) <= 1.5;
}

TEST_P(HostedEditor, OpensResizesAndClosesInAWindow)
{
    auto p = load();
    ASSERT_NE(p, nullptr) << "could not load " << GetParam().path;
    ASSERT_TRUE(p->hasEditor());

    keepXErrorsNonFatal();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorAndMakeActive());
    ASSERT_NE(editor, nullptr);
    {
        HostWindow window(*editor);
        pump(600);
        EXPECT_EQ(editor->getWidth(), 1000);
        EXPECT_EQ(editor->getHeight(), 577);
        saveScreenIfAsked(juce::String(GetParam().name) + "-editor-1000x577");

        for (auto [w, h] : {std::pair{1500, 900}, std::pair{800, 400}})
        {
            editor->setSize(w, h); // as a host does when its window is resized
            pump(400);
            if (juce::String(GetParam().name) == "VST3")
            {
                // The host asks the plug-in which size it takes; the plug-in's limits and aspect decide.
                EXPECT_TRUE(fitsTheAspect(editor->getBounds())) << editor->getBounds().toString();
                EXPECT_GE(editor->getWidth(), 750);
                EXPECT_LE(editor->getWidth(), 4000);
            }
            saveScreenIfAsked(juce::String(GetParam().name) + "-editor-" + juce::String(w) + "x" +
                              juce::String(h));
        }
        window.clearContentComponent();
    }
    keepXErrorsNonFatal();
    close(*p, editor);
    pump(100);
    p->releaseResources();
}

// Opening the editor must not touch the listener arrays that the wrappers walk from the audio
// thread (LV2 sets the bypass parameter in every run): open and close it again and again while
// blocks run. The sanitizer builds show any race as a report or a crash.
TEST_P(HostedEditor, OpensAndClosesWhileAudioRuns)
{
    auto p = load();
    ASSERT_NE(p, nullptr);
    AudioThread audio(*p);
    for (int round = 0; round < 12; ++round)
    {
        keepXErrorsNonFatal();
        std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorAndMakeActive());
        ASSERT_NE(editor, nullptr);
        {
            HostWindow window(*editor);
            pump(60);
            editor->setSize(round % 2 == 0 ? 1200 : 900, 600);
            pump(150);
            window.clearContentComponent();
        }
        keepXErrorsNonFatal();
        close(*p, editor);
        pump(10);
    }
    EXPECT_GT(audio.blocksRun(), 20);
}

// Pixels that differ between two grabs of the screen inside an area.
int changedPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    area = area.getIntersection(a.getBounds()).getIntersection(b.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return n;
}

// The front panel in a host's window while a tone plays: the needles leave their rest marks,
// so both meters' dial windows change on the screen, and nothing else of the panel needs to.
TEST_P(HostedEditor, NeedlesFollowAToneOnTheFrontPanel)
{
    auto p = load();
    ASSERT_NE(p, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorAndMakeActive());
    ASSERT_NE(editor, nullptr);
    {
        HostWindow window(*editor);
        pump(800);
        const auto before = grabScreen();
        ASSERT_TRUE(before.isValid()) << "needs a display (xvfb-run)";

        // The panel's 640 x 349 units sit at (4, 4) of the card, scaled by 1000 / 648; its meters
        // are at (60, 35) and (60, 197), 116 units wide, their dial windows in the upper 60 %.
        const float k = 1000.0f / 648.0f;
        const auto origin = editor->getScreenPosition();
        const auto window0 = [&](float y)
        {
            return juce::Rectangle<float>((60.0f + 4.0f) * k, (y + 4.0f) * k, 116.0f * k, 0.6f * 117.0f * k)
                       .toNearestInt() +
                   origin;
        };
        {
            AudioThread audio(*p);
            pump(1500);
            const auto playing = grabScreen();
            saveScreenIfAsked(juce::String(GetParam().name) + "-editor-tone");
            EXPECT_GT(changedPixels(before, playing, window0(35.0f)), 40) << "meter A's needle did not move";
            EXPECT_GT(changedPixels(before, playing, window0(197.0f)), 40) << "meter B's needle did not move";
            EXPECT_GT(audio.blocksRun(), 100);
        }
        window.clearContentComponent();
    }
    close(*p, editor);
    pump(100);
    p->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostedEditor,
                         testing::Values(Bundle{"VST3", OMBRA_VST3_BUNDLE}, Bundle{"LV2", OMBRA_LV2_BUNDLE}),
                         [](const auto& info) { return std::string(info.param.name); });

//==============================================================================
// The Standalone app shows its window and quits cleanly on an interrupt, as from a terminal.
TEST(StandaloneApp, ShowsItsWindowAndQuitsCleanly)
{
    ASSERT_TRUE(defineWindowManagerAtoms()) << "needs a display (xvfb-run)";
    const auto log = juce::File::createTempFile(".log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.getFullPathName().toRawUTF8(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(OMBRA_STANDALONE_APP), nullptr};
    // JUCE unloads libX11 at shutdown, which leaves libX11's own caches unreachable to the leak
    // checker; a preloaded copy stays, as in any host process that links it.
    juce::StringArray environment;
    for (auto** e = environ; *e != nullptr; ++e)
        if (!juce::String(*e).startsWith("LD_PRELOAD=") && !juce::String(*e).startsWith("ASAN_OPTIONS="))
            environment.add(*e);
    const auto* asan = std::getenv("ASAN_OPTIONS");
    environment.add("ASAN_OPTIONS=" + juce::String(asan != nullptr ? asan : "") +
                    ":verify_asan_link_order=0");
    environment.add("LD_PRELOAD=libX11.so.6");
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(const_cast<char*>(e.toRawUTF8()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, OMBRA_STANDALONE_APP, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i)
    {
        juce::Thread::sleep(100);
        shown = topLevelWindowShown(pid, 1000, 577); // the editor at its design size, in the app's frame
    }
    juce::Thread::sleep(3000); // let it draw and tick for a while
    saveScreenIfAsked("standalone");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the app ended by itself";
    kill(pid, SIGINT);
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        juce::Thread::sleep(50);
    if (waitpid(pid, &status, WNOHANG) == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the app did not quit on an interrupt";
    }

    const auto output = log.loadFileAsString();
    log.deleteFile();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    for (const char* report : {"Sanitizer", "runtime error", "Leaked", "JUCE Assertion"})
        EXPECT_FALSE(output.contains(report)) << output;
}
} // namespace
