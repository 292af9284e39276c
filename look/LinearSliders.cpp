#include "look/LookAndFeel.h"

namespace brivane
{
int LookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    return juce::LookAndFeel_V4::getSliderThumbRadius(slider);
}

void LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                           style, slider);
}

void LookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int width, int height,
                                                  bool isVerticalBar, bool isMouseOver, bool isMouseDragging)
{
    juce::LookAndFeel_V4::drawStretchableLayoutResizerBar(g, width, height, isVerticalBar, isMouseOver,
                                                          isMouseDragging);
}
} // namespace brivane
