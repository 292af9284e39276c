#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace brivane::testing
{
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
            ++losses;
    }

    juce::InterProcessLock::ScopedLockType turn;
    int losses = 0;
};
} // namespace brivane::testing
