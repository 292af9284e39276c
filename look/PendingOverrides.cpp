#include "look/LookAndFeel.h"

// JUCE's own drawing for the controls whose drawing is not written yet.
namespace brivane
{
void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                   juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider(g, x, y, width, height, sliderPosProportional, rotaryStartAngle,
                                           rotaryEndAngle, slider);
}
} // namespace brivane
