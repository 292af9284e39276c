/*
 * Draws linear sliders and layout resizer bars in the theme's colours. The slider is painted back
 * to front: track, step marks, then one thumb per value. Orientation comes from the slider's own
 * style and sets the track, marks and thumb shape, while the style argument decides how many
 * thumbs are drawn. The thumb radius reported to JUCE goes with the thumb size painted here, so
 * change them together.
 */
#include "look/LookAndFeel.h"

#include "look/ColourMaths.h"

#include <cmath>

namespace brivane
{
namespace
{
bool isHorizontalLinear(juce::Slider::SliderStyle style)
{
    using S = juce::Slider;
    return style == S::LinearHorizontal || style == S::LinearBar || style == S::TwoValueHorizontal ||
           style == S::ThreeValueHorizontal;
}

bool isVerticalLinear(juce::Slider::SliderStyle style)
{
    using S = juce::Slider;
    return style == S::LinearVertical || style == S::LinearBarVertical || style == S::TwoValueVertical ||
           style == S::ThreeValueVertical;
}
} // namespace

// JUCE keeps this much room at the track ends. The thumb is drawn 9 units long, 4.5 either side of
// its position, so 5 contains it.
int LookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    if (isHorizontalLinear(style) || isVerticalLinear(style))
        return 5;

    // Other styles get half the width, at most 12: a width of 20 gives 10, a width of 40 gives 12.
    return std::min(12, (int)((float)slider.getWidth() * 0.5f));
}

void LookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider)
{
    const auto& theme = *currentTheme;
    const auto horizontal = isHorizontalLinear(slider.getSliderStyle());
    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    const auto cx = fx + fw / 2.0f;
    const auto cy = fy + fh / 2.0f;

    const auto track = horizontal ? juce::Rectangle<float>(fx, cy - 2.0f, fw, 4.0f)
                                  : juce::Rectangle<float>(cx - 2.0f, fy, 4.0f, fh);
    const juce::Point<float> trackSize{track.getWidth(), track.getHeight()};
    g.setColour(theme.well);
    g.fillPath(makeSmoothRoundedRect(track.getPosition(), trackSize, 2.0f, cornerSmoothing(trackSize, 2.0f)));

    const auto interval = slider.getInterval();
    // A zero interval means a continuous slider, which has no steps to mark and must not reach the
    // division below.
    if (interval > 0.0)
    {
        const auto minimum = slider.getMinimum();
        // Rounded because a range such as 0 to 1 by 0.1 may not divide to exactly 10. Beyond 32
        // steps no marks are drawn; 32 steps give 33 marks, as both ends count.
        const auto steps = std::nearbyint((slider.getMaximum() - minimum) / interval);
        if (steps >= 1.0 && steps <= 32.0)
        {
            g.setColour(theme.textDim.withAlpha((juce::uint8)0x73));
            for (int k = 0; k <= (int)steps; ++k)
            {
                // Asking the slider for the position keeps the marks in line with the thumb even
                // when the range is skewed.
                const auto p = (float)slider.getPositionOfValue(minimum + k * interval);
                if (horizontal)
                    g.fillRect(juce::Rectangle<float>(p - 0.5f, cy + 4.0f, 1.0f, 3.0f));
                else
                    g.fillRect(juce::Rectangle<float>(cx + 4.0f, p - 0.5f, 3.0f, 1.0f));
            }
        }
    }

    // A thumb colour set on the slider itself wins; one set on the look and feel is not consulted.
    const auto thumb = slider.isColourSpecified(juce::Slider::thumbColourId)
                           ? slider.findColour(juce::Slider::thumbColourId)
                           : theme.faderCap;
    const auto lift = slider.isMouseOverOrDragging() && slider.isEnabled() ? 0.04f : 0.0f;

    using S = juce::Slider;
    std::vector<float> positions;
    if (style == S::TwoValueHorizontal || style == S::TwoValueVertical)
        positions = {minSliderPos, maxSliderPos};
    else if (style == S::ThreeValueHorizontal || style == S::ThreeValueVertical)
        positions = {minSliderPos, sliderPos, maxSliderPos};
    else
        positions = {sliderPos};

    const auto tw = horizontal ? 9.0f : 14.0f;
    const auto th = horizontal ? 14.0f : 9.0f;
    // The thumb's gradient changes OKLab lightness alone, so hue and alpha hold. Hovering or
    // dragging lifts both ends by the same 0.04, which keeps the contrast between them.
    const auto lab = toOklab(thumb.getARGB());
    const auto alpha = (float)thumb.getAlpha() / 255.0f;
    const auto top = oklabToColour(lab.L + theme.bevel.capHighlight + lift, lab.a, lab.b, alpha);
    const auto bottom = oklabToColour(lab.L - theme.bevel.shadow + lift, lab.a, lab.b, alpha);
    const auto grip = theme.textBright.withAlpha((juce::uint8)0xcc);

    for (const auto p : positions)
    {
        // Centres the thumb on p along the track and on the track's middle across it.
        const auto left = horizontal ? p - 4.5f : cx - 7.0f;
        const auto upper = horizontal ? cy - 7.0f : p - 4.5f;

        g.setGradientFill(juce::ColourGradient(top, left, upper, bottom, left, upper + th, false));
        g.fillRoundedRectangle(left, upper, tw, th, 2.0f);

        g.setColour(grip);
        if (horizontal)
            g.fillRect(juce::Rectangle<float>(p - 0.5f, upper + 3.0f, 1.0f, 8.0f));
        else
            g.fillRect(juce::Rectangle<float>(left + 3.0f, p - 0.5f, 8.0f, 1.0f));
    }
}

void LookAndFeel::drawStretchableLayoutResizerBar(juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                  bool isMouseDragging)
{
    g.fillAll(currentTheme->window);
    // Laid over the window colour already filled, at 0x66 of 0xff, which is 40 percent.
    if (isMouseOver || isMouseDragging)
        g.fillAll(currentTheme->focus.withAlpha((juce::uint8)0x66));
}
} // namespace brivane
