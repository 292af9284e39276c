/*
 * Calls a component's mouse handlers directly with events built here, so no window, hit test or
 * JUCE dispatch is involved. A press stores its position, and the later drags and releases are
 * measured from it, so it has to come first.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivane::testing
{
// Feeds one press of synthetic mouse events straight to a component, in its own coordinates.
class MouseScript
{
public:
    explicit MouseScript(juce::Component& target) : component(target) {}

    static constexpr auto left = juce::ModifierKeys::leftButtonModifier;
    static constexpr auto middle = juce::ModifierKeys::middleButtonModifier;
    static constexpr auto shift = juce::ModifierKeys::shiftModifier;

    void press(juce::Point<float> at, int mods = left)
    {
        // Stored before the event is built, because event() passes it on as the mouse-down
        // position.
        down = at;
        component.mouseDown(event(at, mods, false));
    }
    void drag(juce::Point<float> to, int mods = left) { component.mouseDrag(event(to, mods, true)); }
    void dragBy(float dx, float dy, int mods = left) { drag(down + juce::Point<float>(dx, dy), mods); }
    // Marked as dragged even when no drag came before. The button stays in the modifiers, as JUCE
    // tells mouseUp which buttons were held until then.
    void release(juce::Point<float> at, int mods = left) { component.mouseUp(event(at, mods, true)); }
    void releaseHere(int mods = left) { release(down, mods); }

private:
    juce::MouseEvent event(juce::Point<float> at, int mods, bool dragged) const
    {
        // The press time equals the event time in each event, so a handler sees no time pass
        // during a press. The click count is fixed at 1.
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys(mods), juce::MouseInputSource::defaultPressure, 0.0f, 0.0f,
                                0.0f, 0.0f, &component, &component, now, down, now, 1, dragged);
    }

    juce::Component& component;
    juce::Point<float> down;
};
} // namespace brivane::testing
