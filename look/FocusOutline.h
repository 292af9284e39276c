#pragma once

#include "look/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivane
{
// Decides whether the latest focus change came from the keyboard, so that only keyboard users
// see focus rings, and marks focusable controls for JUCE's focus outlines. Its look and
// feel registers it with the desktop; it leaves the desktop's listeners when destroyed.
class LookAndFeel::FocusTracker : public juce::FocusChangeListener, public juce::MouseListener
{
public:
    FocusTracker() = default;
    ~FocusTracker() override;

    void globalFocusChanged(juce::Component* focusedComponent) override;
    void mouseDown(const juce::MouseEvent& event) override;

    bool isKeyboardFocus() const noexcept { return keyboardFocus; }

private:
    bool keyboardFocus = false;
    juce::WeakReference<juce::Component> pressed;
    juce::WeakReference<juce::Component> focused;

    JUCE_DECLARE_NON_COPYABLE(FocusTracker)
};

// The area a control's focus ring surrounds, in the control's coordinates.
struct FocusShape
{
    juce::Rectangle<float> area;
    float radius = 4.0f;
};

// The control's "focusShape" (x, y, width, height, corner radius), or its local bounds with
// radius 4 when the property is absent or unusable.
FocusShape focusShapeBounds(const juce::Component& component);

// Alert-window buttons: space clicks the focused button; the return key either passes on to
// the window's default-button shortcut or is swallowed, so it never clicks a cancel button.
class FocusedButtonKeys : public juce::KeyListener
{
public:
    explicit FocusedButtonKeys(bool shouldSwallowReturn) noexcept : swallowReturn(shouldSwallowReturn) {}
    ~FocusedButtonKeys() override {}

    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Shared by every alert window of the process; never destroyed, so no window can outlive them.
    static FocusedButtonKeys& lettingReturnThrough();
    static FocusedButtonKeys& swallowingReturn();

private:
    const bool swallowReturn;
};
} // namespace brivane
