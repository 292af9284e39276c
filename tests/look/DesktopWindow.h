#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace brivane::testing
{
// Test programs share one display, so a window of another program can vanish between two requests
// that name it (JUCE asks whose window has the keyboard, then walks that window's parents), and
// Xlib's default answer to any such error ends the process. JUCE installs a lenient handler only
// in applications of its own; the tests install one like it.
inline void tolerateErrorsAboutOtherWindows()
{
    [[maybe_unused]] static const bool installed = []
    {
        auto* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        const auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler([](void*, void*) { return 0; });
        return true;
    }();
}

// Runs the message loop (X events, timers, async updates) until the condition holds or the time
// is up; returns the condition's last value.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue(true))
            if (done())
                return true;
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(2);
    }
}

inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

// A borderless window on the (virtual) display, fed mouse and key events through its peer the
// way the windowing system would. Test programs share one display and run side by side, and
// there is only one keyboard: such windows of this program's tests take turns, and each counts
// the times another program took the keyboard from it, so that a test can tell a run that was
// disturbed.
class DesktopWindow : public juce::Component
{
public:
    DesktopWindow(juce::Rectangle<int> screenBounds, juce::LookAndFeel* look) : turn(keyboardTurns())
    {
        setLookAndFeel(look);
        setBounds(screenBounds);
    }

    ~DesktopWindow() override
    {
        removeFromDesktop();
        setLookAndFeel(nullptr);
    }

    // Shows the window and waits until the display gives it the keyboard.
    bool open()
    {
        addToDesktop(0);
        setVisible(true);
        return holdKeyboard();
    }

    // Takes the keyboard back if another window has it.
    bool holdKeyboard()
    {
        return pumpUntil(
            [this]
            {
                if (auto* peer = getPeer(); peer != nullptr && !peer->isFocused())
                    peer->grabFocus();
                return getPeer() != nullptr && getPeer()->isFocused();
            });
    }

    int keyboardLosses() const noexcept { return losses; }

    // Losses of every such window of this process so far.
    static int& keyboardLossesInProcess()
    {
        static int count = 0;
        return count;
    }

    void click(juce::Component& target)
    {
        const auto at = getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        auto* peer = getPeer();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys::leftButtonModifier,
                               juce::MouseInputSource::defaultPressure, 0.0f, time + 1);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, 0.0f, time + 2);
    }

    static void press(juce::Component& window, const juce::KeyPress& key)
    {
        if (auto* peer = window.getPeer())
            peer->handleKeyPress(key);
    }

    void press(const juce::KeyPress& key) { press(*this, key); }

    // Held by every test of this program that needs the keyboard.
    static juce::InterProcessLock& keyboardTurns()
    {
        static juce::InterProcessLock lock("ombrathane-look-tests-keyboard");
        return lock;
    }

private:
    void focusOfChildComponentChanged(FocusChangeType) override
    {
        // The keyboard left every component of the window at once: the display gave it away.
        if (!hasKeyboardFocus(true))
        {
            ++losses;
            ++keyboardLossesInProcess();
        }
    }

    juce::InterProcessLock::ScopedLockType turn;
    int losses = 0;
};

// Runs a test's window scenario again (a few times at most) while another program takes the
// keyboard from its windows midway, then reports the failures of the last run as the test's own.
template <typename Scenario> void runUndisturbed(Scenario&& scenario, int attempts = 8)
{
    for (int attempt = 1;; ++attempt)
    {
        const auto lossesBefore = DesktopWindow::keyboardLossesInProcess();
        ::testing::TestPartResultArray results;
        {
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            scenario();
        }

        const bool disturbed = DesktopWindow::keyboardLossesInProcess() != lossesBefore;
        if (disturbed && attempt < attempts)
            continue;

        for (int i = 0; i < results.size(); ++i)
            if (const auto& r = results.GetTestPartResult(i); r.failed())
                ADD_FAILURE_AT(r.file_name() != nullptr ? r.file_name() : "?", r.line_number())
                    << r.message();
        if (disturbed && results.size() > 0)
            ADD_FAILURE() << "other programs kept taking the keyboard";
        return;
    }
}
} // namespace brivane::testing
