#include "look/FocusOutline.h"

namespace brivane
{
LookAndFeel::FocusTracker::~FocusTracker()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener(this);
    desktop.removeGlobalMouseListener(this);
}

void LookAndFeel::FocusTracker::globalFocusChanged(juce::Component*) {}

void LookAndFeel::FocusTracker::mouseDown(const juce::MouseEvent&) {}
} // namespace brivane
