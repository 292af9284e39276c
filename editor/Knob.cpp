#include "editor/Knob.h"

#include "editor/ClipCheckedPainter.h"

namespace brivane
{
Knob::Knob()
{
    // The panel dims knobs; a dimmed one costs nothing when the clip lies elsewhere.
    setCachedComponentImage(new ClipCheckedPainter(*this));
}

void Knob::mouseDown(const juce::MouseEvent& event)
{
    startValue = getValue();
    lastDragDistance = 0.0f;
    accumulatedDrag = 0.0f;
    cancelled = false;
    dragging = false;
    armed = true;
    if (!isMiddleButton(event))
        juce::Slider::mouseDown(event);
}

void Knob::mouseDrag(const juce::MouseEvent& event)
{
    if (isMiddleButton(event) || cancelled)
        return;

    if (armed)
    {
        // Measured in the window's units: the editor scales its content, and a click must not
        // nudge a knob at any size.
        auto* top = getTopLevelComponent();
        const auto now = top->getLocalPoint(this, event.position);
        const auto down = top->getLocalPoint(this, event.mouseDownPosition);
        armed = now.getDistanceFrom(down) < dragThreshold;
    }

    if (getSliderStyle() != juce::Slider::RotaryHorizontalVerticalDrag)
    {
        if (isEnabled())
            juce::Slider::mouseDrag(event);
        return;
    }

    // Right and up count positive. The slider is handed a horizontal drag of the accumulated
    // length, so scaling the increments never makes the value jump.
    const auto combined =
        (event.position.x - event.mouseDownPosition.x) + (event.mouseDownPosition.y - event.position.y);
    fine = event.mods.isShiftDown();
    accumulatedDrag += (combined - lastDragDistance) * (fine ? fineScale : 1.0f);
    lastDragDistance = combined;

    const auto copy = event.withNewPosition(
        juce::Point<float>(event.mouseDownPosition.x + accumulatedDrag, event.mouseDownPosition.y));
    if (isEnabled())
        juce::Slider::mouseDrag(copy);
}

void Knob::mouseUp(const juce::MouseEvent& event)
{
    dragging = false;
    armed = false;
    if (!isMiddleButton(event))
        juce::Slider::mouseUp(event);
}

void Knob::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (isEnabled())
        juce::Slider::mouseDoubleClick(event);
}

void Knob::startedDragging()
{
    dragging = true;
}

void Knob::stoppedDragging()
{
    dragging = false;
}

bool Knob::isRelativeDrag() const noexcept
{
    const auto style = getSliderStyle();
    if (style == RotaryHorizontalDrag || style == RotaryVerticalDrag || style == RotaryHorizontalVerticalDrag)
        return true;
    return !isRotary() && !getSliderSnapsToMousePosition();
}

double Knob::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (dragMode != notDragging && isRelativeDrag() && armed)
        return startValue;
    return applyDragThreshold(attemptedValue, dragMode);
}

double Knob::applyDragThreshold(double attemptedValue, juce::Slider::DragMode)
{
    return attemptedValue;
}

void Knob::cancelDrag()
{
    if (cancelled || !dragging)
        return;
    cancelled = true;

    if (onCancel)
    {
        // The handler has put the bound tree back; a notification would write it again.
        onCancel();
        setValue(startValue, juce::dontSendNotification);
    }
    else
    {
        setValue(startValue, juce::sendNotificationSync);
    }
}
} // namespace brivane
