#pragma once

#include "look/LookAndFeel.h"

namespace brivane
{
// Decides which focused controls get a keyboard focus outline.
class LookAndFeel::FocusTracker : public juce::FocusChangeListener, public juce::MouseListener
{
public:
    FocusTracker() = default;
    ~FocusTracker() override;

    void globalFocusChanged(juce::Component* focusedComponent) override;
    void mouseDown(const juce::MouseEvent& event) override;

    bool keyboardFocus = false;
    juce::WeakReference<juce::Component> pressed;
    juce::WeakReference<juce::Component> focused;

private:
    JUCE_DECLARE_NON_COPYABLE(FocusTracker)
};
} // namespace brivane
