#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brivane
{
// A control whose drag in progress can be abandoned, putting back the value it started from.
class CancellableDrag
{
public:
    virtual ~CancellableDrag() = default;
    virtual void cancelDrag() = 0;
};

// The front panel's rotary control. A press leaves the value alone until the pointer has
// travelled 4 window units, shift scales a drag to one fifth without a jump, the middle
// button never reaches the slider, and a drag can be cancelled.
class Knob : public juce::Slider, public CancellableDrag
{
public:
    Knob();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void startedDragging() override;
    void stoppedDragging() override;
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;

    void cancelDrag() override;
    virtual double applyDragThreshold(double attemptedValue, juce::Slider::DragMode dragMode);

    // Run by cancelDrag in place of a notifying value reset; installed by the panel's bindings.
    std::function<void()> onCancel;

    static constexpr float dragThreshold = 4.0f;
    static constexpr float fineScale = 0.2f;

private:
    bool isRelativeDrag() const noexcept;
    static bool isMiddleButton(const juce::MouseEvent& event) noexcept
    {
        return event.mods.isMiddleButtonDown();
    }

    float lastDragDistance = 0.0f;
    float accumulatedDrag = 0.0f;
    double startValue = 0.0;
    bool cancelled = false;
    bool dragging = false;
    bool fine = false;
    bool armed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Knob)
};
} // namespace brivane
