#include "look/ColourMaths.h"
#include "look/LookAndFeel.h"
#include "look/PixelChecks.h"

#include <gtest/gtest.h>

namespace
{
using brivane::testing::near;

class LinearSliders : public ::testing::Test
{
protected:
    brivane::LookAndFeel look;
    const brivane::Theme& theme = *look.currentTheme;
    const juce::Colour background{0xff000000};

    void prepare(juce::Slider& slider, juce::Slider::SliderStyle style, int w, int h)
    {
        slider.setSliderStyle(style);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel(&look);
        slider.setSize(w, h);
    }

    juce::Image paint(juce::Slider& slider)
    {
        juce::Image image(juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(background);
        slider.paintEntireComponent(g, false);
        return image;
    }

    juce::Colour over(juce::Colour c) const { return background.overlaidWith(c); }

    // The tick colour where a tick covers a whole pixel.
    juce::Colour tick() const { return over(theme.textDim.withAlpha((juce::uint8)0x73)); }
    juce::Colour grip() const { return theme.textBright.withAlpha((juce::uint8)0xcc); }
};
} // namespace

TEST_F(LinearSliders, TicksOnlyForUpToThirtyTwoSteps)
{
    const struct
    {
        double interval;
        int ticks;
    } cases[] = {{1.0, 11}, {0.5, 21}, {10.0 / 32.0, 33}, {0.1, 0}, {0.0, 0}, {10.0 / 33.0, 0}, {20.0, 0}};

    for (const auto& c : cases)
    {
        juce::Slider slider;
        prepare(slider, juce::Slider::LinearHorizontal, 331, 30);
        slider.setRange(0.0, 10.0, c.interval);
        slider.setValue(0.0);
        const auto image = paint(slider);
        const auto cy = 15;

        // Ticks are 1 x 3 at y = cy + 4: count the runs of tick-coloured pixels in row cy + 5.
        int runs = 0;
        bool inRun = false;
        // The thumb at the minimum hides the first tick; look right of it.
        for (int x = 11; x < image.getWidth(); ++x)
        {
            const auto ink = image.getPixelAt(x, cy + 5) != background;
            runs += ink && !inRun ? 1 : 0;
            inRun = ink;
        }
        EXPECT_EQ(runs, std::max(0, c.ticks - 1)) << c.interval;

        if (c.ticks > 0)
        {
            // Each tick is centred on its value's position, 4 units below the centre, 3 high.
            for (int k = 1; k < c.ticks; ++k)
            {
                const auto p = slider.getPositionOfValue(k * c.interval);
                const auto xs = p - 0.5;
                if (std::abs(xs - std::round(xs)) < 1e-6)
                {
                    const auto px = (int)std::round(xs);
                    EXPECT_TRUE(near(image.getPixelAt(px, cy + 4), tick(), 1)) << k;
                    EXPECT_TRUE(near(image.getPixelAt(px, cy + 6), tick(), 1)) << k;
                    EXPECT_EQ(image.getPixelAt(px, cy + 7), background) << k;
                    EXPECT_EQ(image.getPixelAt(px, cy + 3), background) << k;
                }
            }
        }
    }
}

TEST_F(LinearSliders, TrackAndThumbs)
{
    juce::Slider slider;
    // The thumbs sit inside a region 5 units in from each end: 291 long, so 0.5 is at 150.5.
    prepare(slider, juce::Slider::LinearHorizontal, 301, 30);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5);
    const auto image = paint(slider);
    const auto p = (float)slider.getPositionOfValue(0.5);

    // The track is 4 high around the centre; away from the thumb it is the well colour.
    EXPECT_EQ(image.getPixelAt(40, 13), theme.well);
    EXPECT_EQ(image.getPixelAt(40, 16), theme.well);
    EXPECT_EQ(image.getPixelAt(40, 12), background);
    EXPECT_EQ(image.getPixelAt(40, 17), background);

    // Thumb 9 x 14 from (p - 4.5, 8); its grip 1 x 8 at (p - 0.5, 11).
    const auto lab = brivane::toOklab(theme.faderCap.getARGB());
    const auto top = brivane::oklabToColour(lab.L + theme.bevel.capHighlight, lab.a, lab.b, 1.0f);
    const auto bottom = brivane::oklabToColour(lab.L - theme.bevel.shadow, lab.a, lab.b, 1.0f);
    const auto thumbAt = [&](float y) { return top.interpolatedWith(bottom, (y - 8.0f) / 14.0f); };
    const auto px = (int)std::floor(p);
    if (p - std::floor(p) == 0.5f)
    {
        EXPECT_TRUE(near(image.getPixelAt(px, 13), thumbAt(13.5f).overlaidWith(grip()), 3));
        EXPECT_TRUE(near(image.getPixelAt(px, 18), thumbAt(18.5f).overlaidWith(grip()), 3));
        EXPECT_TRUE(near(image.getPixelAt(px, 19), thumbAt(19.5f), 3));
        EXPECT_TRUE(near(image.getPixelAt(px, 10), thumbAt(10.5f), 3));
        EXPECT_TRUE(near(image.getPixelAt(px - 2, 19), thumbAt(19.5f), 3));
    }
    else
    {
        ADD_FAILURE() << "expected the thumb centre on a pixel centre, p = " << p;
    }
    EXPECT_EQ(image.getPixelAt(px, 7), background);
    EXPECT_EQ(image.getPixelAt(px, 22), background);
    EXPECT_EQ(image.getPixelAt(px - 5, 14), theme.well);

    // A thumb colour set on the slider replaces the fader cap.
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xff2060c0));
    const auto tinted = paint(slider);
    const auto tl = brivane::toOklab(0xff2060c0);
    EXPECT_TRUE(
        near(tinted.getPixelAt(px - 2, 10),
             brivane::oklabToColour(tl.L + theme.bevel.capHighlight, tl.a, tl.b, 1.0f)
                 .interpolatedWith(brivane::oklabToColour(tl.L - theme.bevel.shadow, tl.a, tl.b, 1.0f),
                                   2.5f / 14.0f),
             3));
    slider.setLookAndFeel(nullptr);
}

TEST_F(LinearSliders, EveryThumbOfTheMultiValueStyles)
{
    const struct
    {
        juce::Slider::SliderStyle style;
        int thumbs;
        bool horizontal;
    } cases[] = {
        {juce::Slider::LinearHorizontal, 1, true},     {juce::Slider::TwoValueHorizontal, 2, true},
        {juce::Slider::ThreeValueHorizontal, 3, true}, {juce::Slider::LinearVertical, 1, false},
        {juce::Slider::TwoValueVertical, 2, false},    {juce::Slider::ThreeValueVertical, 3, false},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        prepare(slider, c.style, c.horizontal ? 300 : 30, c.horizontal ? 30 : 300);
        slider.setRange(0.0, 1.0);
        if (c.thumbs > 1)
            slider.setMinAndMaxValues(0.2, 0.8, juce::dontSendNotification);
        slider.setValue(0.5, juce::dontSendNotification);
        const auto image = paint(slider);
        // Count grips: 8-long runs of the grip colour across the middle line of the thumbs.
        int grips = 0;
        const auto length = c.horizontal ? image.getWidth() : image.getHeight();
        bool inGrip = false;
        for (int i = 0; i < length; ++i)
        {
            // Brighter than the thumb's face beside the grip, even where it covers half a pixel; the
            // thumb's gradient runs down, so a vertical slider's face is compared in the same row (off
            // the track, which would show through the thumb's soft edge).
            const auto pixel = c.horizontal ? image.getPixelAt(i, 15) : image.getPixelAt(18, i);
            const auto face = c.horizontal ? juce::Colour(0xff8d7cad) : image.getPixelAt(9, i);
            const auto isGrip = pixel.getRed() > face.getRed() + 0x18;
            grips += isGrip && !inGrip ? 1 : 0;
            inGrip = isGrip;
        }
        EXPECT_EQ(grips, c.thumbs) << (int)c.style;
        slider.setLookAndFeel(nullptr);
    }
}

TEST_F(LinearSliders, ThumbRadiusAndResizerBar)
{
    const struct
    {
        juce::Slider::SliderStyle style;
        int width;
        int radius;
    } cases[] = {
        {juce::Slider::RotaryHorizontalVerticalDrag, 30, 12},
        {juce::Slider::Rotary, 17, 8},
        {juce::Slider::Rotary, 25, 12},
        {juce::Slider::IncDecButtons, 9, 4},
        {juce::Slider::LinearHorizontal, 200, 5},
        {juce::Slider::LinearVertical, 30, 5},
        {juce::Slider::LinearBar, 3, 5},
        {juce::Slider::LinearBarVertical, 90, 5},
        {juce::Slider::TwoValueHorizontal, 90, 5},
        {juce::Slider::ThreeValueVertical, 90, 5},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setSliderStyle(c.style);
        slider.setSize(c.width, 40);
        EXPECT_EQ(look.getSliderThumbRadius(slider), c.radius) << (int)c.style << " " << c.width;
    }

    for (const auto& [over, dragging] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
        for (const bool vertical : {false, true})
        {
            juce::Image image(juce::Image::ARGB, 6, 40, true);
            juce::Graphics g(image);
            look.drawStretchableLayoutResizerBar(g, 6, 40, vertical, over, dragging);
            const auto expected = over || dragging
                                      ? theme.window.overlaidWith(theme.focus.withAlpha((juce::uint8)0x66))
                                      : theme.window;
            EXPECT_TRUE(near(image.getPixelAt(3, 20), expected, 1));
        }
}
