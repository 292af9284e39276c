/*
 * Draws rotary knobs into images in memory and compares pixels, rings of pixels or whole images
 * with colours and places worked out here. The knob's look is chosen by properties on a slider,
 * which a test sets before it renders and samples the image in slider units. The geometry
 * functions and the image cache are also tested by themselves. The two painting caches belong to
 * the whole process and keep their images from test to test, so cache tests compare the number of
 * added images before and after drawing and use knob sizes of their own.
 */
#include "look/ColourMaths.h"
#include "look/ComponentProperties.h"
#include "look/KnobGeometry.h"
#include "look/KnobImageCache.h"
#include "look/LookAndFeel.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using P = juce::Point<float>;
constexpr float pi = juce::MathConstants<float>::pi;
// Opaque, so that it reads back unchanged from an ARGB image and untouched pixels can be tested
// for equality.
const juce::Colour background(0xff20a040);

// The unit vector for an angle counted clockwise from twelve o'clock, with y growing downwards: 0
// gives (0, -1), straight up, and pi / 2 gives (1, 0), to the right.
P dir(float t)
{
    return {std::sin(t), -std::cos(t)};
}

// Alpha counts as a channel too, so a pixel left partly transparent shows up as a difference.
int channelDiff(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
}

// Mixes channel by channel and drops alpha, so the result is opaque. t has to stay within 0 to 1
// to keep the channels in byte range; 58 and 154 at 0.5 give 106.
juce::Colour lerp(juce::Colour a, juce::Colour b, float t)
{
    const auto mix = [t](int x, int y)
    { return (juce::uint8)std::lround((float)x + ((float)y - (float)x) * t); };
    return juce::Colour(mix(a.getRed(), b.getRed()), mix(a.getGreen(), b.getGreen()),
                        mix(a.getBlue(), b.getBlue()));
}

// The largest channel difference between two images of one size.
int imageDiff(const juce::Image& a, const juce::Image& b)
{
    // Only records a mismatch and goes on: where b is smaller, its missing pixels read as
    // transparent black and raise the difference.
    EXPECT_EQ(a.getBounds(), b.getBounds());
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            worst = std::max(worst, channelDiff(a.getPixelAt(x, y), b.getPixelAt(x, y)));
    return worst;
}

float angularDistance(float a, float b)
{
    // The remainder brings the difference into -pi to pi, so that angles on both sides of twelve
    // o'clock count as close: 0.01 and 2 pi - 0.01 are 0.02 apart.
    return std::abs(std::remainder(a - b, 2.0f * pi));
}

// A scale a few float steps above 2: visually 2, yet not a whole number, so nothing is cached.
float justAboveTwo()
{
    // Four float steps at 2 add up to about 0.00000095, which moves a point 220 units out by some
    // 0.0002 pixels. The drawing therefore matches scale 2 while taking the uncached path.
    float s = 2.0f;
    for (int i = 0; i < 4; ++i)
        s = std::nextafter(s, 3.0f);
    return s;
}

// Holds the slider whose properties and colours choose the knob, and the look-and-feel that draws
// it. A fresh fixture is made for each test, so slider settings do not carry over, though cached
// images do.
class Knob : public testing::Test
{
protected:
    Knob()
    {
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds(0, 0, 220, 220);
    }

    // Draws the knob into `box` of an image of the slider's size at the given display scale,
    // pointing at `angle` (both rotary end angles set to it) unless a range is given.
    juce::Image render(float scale, juce::Rectangle<int> box, float angle)
    {
        // With both end angles equal, the position has no influence on where the knob points.
        return renderRange(scale, box, 0.0f, angle, angle);
    }

    juce::Image renderRange(float scale, juce::Rectangle<int> box, float position, float a0, float a1)
    {
        // The image covers the whole slider, not only the box: 220 units at scale 1.5 make 330
        // pixels. That leaves background around the knob for tests to look at.
        juce::Image image(juce::Image::ARGB, (int)std::lround((float)slider.getWidth() * scale),
                          (int)std::lround((float)slider.getHeight() * scale), true);
        juce::Graphics g(image);
        g.fillAll(background);
        // The scale goes into the graphics context while the box stays in slider units, so the
        // drawing code meets it as it would a display scale and can decide whether to use the
        // caches.
        g.addTransform(juce::AffineTransform::scale(scale));
        lookAndFeel.drawRotarySlider(g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), position, a0,
                                     a1, slider);
        return image;
    }

    static juce::Colour at(const juce::Image& image, P p, float scale)
    {
        // Takes the pixel that contains the point: at scale 2, x = 110.3 falls in column 220,
        // which spans 110.0 to 110.5. No neighbours are blended in.
        return image.getPixelAt((int)std::floor(p.x * scale), (int)std::floor(p.y * scale));
    }

    // Where on a ring around the centre the pixels are brightest (or darkest).
    static float extremeAngle(const juce::Image& image, P centre, float radius, float scale, bool brightest)
    {
        // Brightness lies between 0 and 1, so the first sample replaces either starting value. The
        // ring is walked in 1440 steps of a quarter of a degree, about 0.0044 rad, well below the
        // 0.03 rad the tests allow; among equal pixels the first one wins.
        float best = brightest ? -1.0f : 2.0f, bestAngle = 0.0f;
        for (int i = 0; i < 1440; ++i)
        {
            const float t = (float)i * 2.0f * pi / 1440.0f;
            const float b = at(image, centre + dir(t) * radius, scale).getPerceivedBrightness();
            if (brightest ? b > best : b < best)
                best = b, bestAngle = t;
        }
        return bestAngle;
    }

    void set(const juce::Identifier& name, const juce::var& value)
    {
        // Replaces one property and keeps the others, so a test that goes from variant to variant
        // has to clear them first.
        slider.getProperties().set(name, value);
    }

    const brivane::Theme& theme() const { return *lookAndFeel.currentTheme; }

    brivane::LookAndFeel lookAndFeel;
    juce::Slider slider;

    // The knob box used by most tests: radius 100 about (110, 110).
    const juce::Rectangle<int> box{10, 10, 200, 200};
    const P c{110.0f, 110.0f};
    const float r0 = 100.0f;
};
} // namespace

// -- Geometry shared with the front panel -----------------------------------------------------

TEST(KnobGeometry, PointerShapePropertyNamesARowOrNone)
{
    // Whole numbers count in any numeric type or as text with spaces around it; a boolean does
    // not. The value 1 << 40 would become 0, a valid row, if it were cut to 32 bits, so the range
    // has to be checked before any narrowing.
    const struct
    {
        juce::var value;
        int row; // -1: none
    } cases[] = {
        {0, 0},
        {2, 2},
        {(juce::int64)1, 1},
        {2.0, 2},
        {"1", 1},
        {" 2 ", 2},
        {3, -1},
        {-1, -1},
        {(juce::int64)1 << 40, -1},
        {1.5, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
        {std::numeric_limits<double>::infinity(), -1},
        {"abc", -1},
        {"", -1},
        {"1x", -1},
        {true, -1},
        {juce::var(), -1},
        {juce::Array<juce::var>{1}, -1},
    };
    for (const auto& test : cases)
    {
        juce::NamedValueSet properties;
        properties.set("pointerShape", test.value);
        // The result points into the shared table, so the checks compare addresses and not the
        // contents of a row.
        const auto* shape = brivane::pointerShapeFor(properties);
        if (test.row < 0)
            EXPECT_EQ(shape, nullptr) << test.value.toString();
        else
            EXPECT_EQ(shape, &brivane::pointerShapes[(size_t)test.row]) << test.value.toString();
    }
    EXPECT_EQ(brivane::pointerShapeFor({}), nullptr) << "absent";
}

TEST(KnobGeometry, FlutedOutlineHasEightFlutesMidwayFromTheKnobAngle)
{
    const P centre(50.0f, 40.0f);
    const float r = 30.0f;
    for (const float angle : {0.0f, 0.3f, -2.0f})
    {
        const auto fluted = brivane::makeKnobOutline(true, centre, r, angle);
        const auto round = brivane::makeKnobOutline(false, centre, r, angle);
        for (int k = 0; k < 8; ++k)
        {
            // Ridges stand at whole eighths of a turn from the knob angle and flutes halfway
            // between: at angle 0 the first ridge is at 0 degrees and the first flute at 22.5.
            const float flute = angle + pi / 8.0f + (float)k * pi / 4.0f;
            const float ridge = angle + (float)k * pi / 4.0f;
            // Flutes are 7.5 % deep; ridges and the plain outline keep the full radius.
            EXPECT_TRUE(fluted.contains(centre + dir(flute) * (0.915f * r))) << angle << " " << k;
            // Together with the check before it this brackets the flute's floor: for r = 30 it
            // lies at 27.75, between the points at 27.45 and 28.05.
            EXPECT_FALSE(fluted.contains(centre + dir(flute) * (0.935f * r))) << angle << " " << k;
            EXPECT_TRUE(fluted.contains(centre + dir(ridge) * (0.99f * r))) << angle << " " << k;
            EXPECT_FALSE(fluted.contains(centre + dir(ridge) * (1.01f * r))) << angle << " " << k;
            EXPECT_TRUE(round.contains(centre + dir(flute) * (0.99f * r))) << angle << " " << k;
            // A flute is 0.12 rad wide on either side.
            EXPECT_TRUE(fluted.contains(centre + dir(flute + 0.13f) * (0.99f * r))) << angle << " " << k;
        }
    }
}

TEST(KnobGeometry, PointerBarHangsOppositeTheKnobDirectionAndTapers)
{
    const P centre(60.0f, 60.0f);
    const float radius = 20.0f;
    for (const auto& shape : brivane::pointerShapes)
        for (const float angle : {0.0f, 1.1f, -2.5f, pi})
        {
            const auto bar = brivane::makePointerPath(shape, centre, radius, angle);
            const float len = shape.length * radius;
            // Bar and knob direction are opposite: at angle 0 the knob points up and the bar hangs
            // down. The vector declared after this one runs across the bar.
            const P back = -dir(angle); // towards the bar's far end
            const P side(std::cos(angle), std::sin(angle));
            EXPECT_TRUE(bar.contains(centre + back * (0.97f * len))) << angle;
            EXPECT_FALSE(bar.contains(centre + back * (1.02f * len))) << angle;
            // Half a unit behind the centre is inside and half a unit in front is outside, so the
            // bar begins at the centre itself.
            EXPECT_TRUE(bar.contains(centre + back * 0.5f)) << angle;
            EXPECT_FALSE(bar.contains(centre - back * 0.5f)) << angle;
            // Halfway out the width is the mean of base and tip widths.
            const float halfWidth = (shape.baseWidth + shape.tipWidth) * radius / 4.0f;
            // Base and tip widths are full widths in units of the radius. Their mean is half the
            // sum, and half of that, from the bar's middle line to its edge, is a quarter of the
            // sum. Points 5 % inside and outside pin the edge.
            EXPECT_TRUE(bar.contains(centre + back * (len / 2.0f) + side * (0.95f * halfWidth))) << angle;
            EXPECT_FALSE(bar.contains(centre + back * (len / 2.0f) + side * (1.05f * halfWidth))) << angle;
            EXPECT_FALSE(bar.contains(centre + back * (len / 2.0f) - side * (1.05f * halfWidth))) << angle;
        }
}

TEST(KnobProperties, AluminiumCapTextsOfSixOrEightDigits)
{
    // Six digits give an opaque colour, while eight begin with alpha. A number is refused,
    // although 0xc0c0c0 written as decimal text is 12632256, which has eight digits and would pass
    // for a colour.
    const struct
    {
        juce::var text;
        juce::uint32 argb; // 0: no colour
    } cases[] = {
        {"C0C0C0", 0xffc0c0c0},
        {"#c0c0c0", 0xffc0c0c0},
        {"0x336699", 0xff336699},
        {"FF336699", 0xff336699},
        {"#80336699", 0x80336699},
        {"0xFF336699", 0xff336699},
        {" 12-34-56 ", 0xff123456},
        {"", 0},
        {"silver", 0},
        {"12345", 0},
        {"1234567", 0},
        {"123456789", 0},
        {0xc0c0c0, 0},
        {juce::var(), 0},
    };
    for (const auto& test : cases)
    {
        const auto colour = brivane::aluminiumCapColour(test.text);
        // When a colour is expected but none is found, the fallback is transparent black, whose
        // value 0 cannot equal an expected one, so the check fails without reading an empty
        // optional.
        if (test.argb == 0)
            EXPECT_FALSE(colour.has_value()) << test.text.toString();
        else
            EXPECT_EQ(colour.value_or(juce::Colour()).getARGB(), test.argb) << test.text.toString();
    }
}

// -- The six variants -------------------------------------------------------------------------

TEST_F(Knob, ScrewHeadSlotFollowsTheAngle)
{
    set("screw", true);
    // The diameter of the head, 124 for r0 = 100. The head ends 62 from the centre, the nearly
    // black surround is sampled at 71.9, and at 86.8 only background is left.
    const float d = 1.24f * r0;
    for (const float a : {0.0f, 0.7f, -2.0f, pi})
    {
        const auto image = render(1.0f, box, a);
        // The slot runs through the centre, so it is looked for 20 units out on both sides.
        EXPECT_LE(channelDiff(at(image, c + dir(a) * 20.0f, 1), juce::Colours::black), 1) << a;
        EXPECT_LE(channelDiff(at(image, c + dir(a + pi) * 20.0f, 1), juce::Colours::black), 1) << a;

        // Across the slot the head shows its vertical gradient.
        const P head = c + dir(a + pi / 2.0f) * 20.0f;
        // The gradient is taken at the centre of the pixel's row. At a = 0 the sample lies in row
        // 110, so t = (110.5 - 48) / 124 = 0.504 and the expected grey is 106.
        const float t = (std::floor(head.y) + 0.5f - (c.y - d / 2.0f)) / d;
        EXPECT_LE(
            channelDiff(at(image, head, 1), lerp(juce::Colour(0xff3a3a3a), juce::Colour(0xff9a9a9a), t)), 3)
            << a;
        EXPECT_LE(channelDiff(at(image, c + dir(a + pi / 2.0f) * (0.58f * d), 1), juce::Colour(0xff050505)),
                  1)
            << a;
        EXPECT_EQ(at(image, c + dir(a + 1.0f) * (0.7f * d), 1), background) << a;
    }
}

TEST_F(Knob, AluminiumCapBandAndEdgesTurnWithTheKnob)
{
    const juce::Colour k(0xffc0c0c0);
    set("aluminiumCap", "#C0C0C0");
    // The cap's radius is 93.1 and the band across it 20.5 wide. The two points that follow are
    // the ends of the cap's diagonal gradient, which stays fixed to the picture while the band
    // turns.
    const float ra = 0.95f * (r0 - 2.0f);
    const float band = 0.22f * ra;
    const P from(c.x - 0.7f * ra, c.y - ra), to(c.x + 0.7f * ra, c.y + ra);
    for (const float a : {0.0f, pi / 2.0f, pi, -pi / 2.0f, 0.6f, 2.6f})
    {
        const auto image = render(2.0f, box, a);
        // (dx, dy) in the knob's own frame, turned by the knob angle about the centre.
        const auto local = [&](float dx, float dy)
        { return c + P(dx * std::cos(a) - dy * std::sin(a), dx * std::sin(a) + dy * std::cos(a)); };
        // The dark edge stays on the side away from the upper-left light.
        const float side = std::sin(a) + std::cos(a) > 0.0f ? 1.0f : -1.0f;

        EXPECT_LE(channelDiff(at(image, local(0.0f, 40.0f), 2), k.darker(0.08f)), 1) << a;
        // Three tenths of the band's width off its middle, on the other half of the cap: still
        // inside the band, whose edges are half a width out, and of the same flat colour.
        EXPECT_LE(channelDiff(at(image, local(0.3f * band, -40.0f), 2), k.darker(0.08f)), 1) << a;
        // Both edges are sampled 0.44 of the width from the middle, just inside the band. At a = 0
        // the dark one is at the left of the picture; at pi the sign of side changes and the
        // knob's own frame is turned over, so it is at the left again.
        EXPECT_LE(channelDiff(at(image, local(-0.44f * side * band, 40.0f), 2), k.darker(0.9f)), 2) << a;
        EXPECT_LE(channelDiff(at(image, local(0.44f * side * band, 40.0f), 2), k.brighter(0.6f)), 2) << a;
        // Between the cap's edge at 93.1 and the radius 98 lies the dark rim.
        EXPECT_LE(channelDiff(at(image, local(0.0f, 95.5f), 2), juce::Colour(0xff0c0c0c)), 1) << a;

        // Beside the band: the cap's diagonal gradient, brighter at the upper left.
        const P p = local(1.2f * band, 30.0f);
        // Finds the centre of the sampled pixel in slider units: at scale 2 a pixel is half a unit
        // wide, so the point is rounded down in pixels, moved by half a pixel and scaled back.
        const P pixelCentre = (P(std::floor(p.x * 2.0f), std::floor(p.y * 2.0f)) + P(0.5f, 0.5f)) / 2.0f;
        // Projects the pixel centre onto the gradient line: 0 at its start, 1 at its end. The
        // knob's centre gives 0.5, where the plain cap colour is reached between the lighter and
        // the darker half.
        const float t = (pixelCentre - from).getDotProduct(to - from) / (to - from).getDotProduct(to - from);
        const auto expected =
            t < 0.5f ? lerp(k.brighter(0.3f), k, t / 0.5f) : lerp(k, k.darker(0.2f), (t - 0.5f) / 0.5f);
        EXPECT_LE(channelDiff(at(image, p, 2), expected), 3) << a;
    }
}

TEST_F(Knob, MetalCapPointerAndBrushedFace)
{
    set("metalCap", true);
    // The metal part has radius 96.5 and its brushed face 71.4. The ring at 0.87 * rm therefore
    // crosses only the knurled rim, and the one at 0.4 * rm only the face.
    const float rm = r0 - 3.5f;
    const float ri = 0.74f * rm;
    // Scale 2 draws through the image cache and 1.5 past it, so both ways of painting are held to
    // the same expectations.
    for (const float scale : {1.5f, 2.0f})
        for (const float a : {0.3f, 2.0f, -1.2f})
        {
            const auto image = render(scale, box, a);
            // Light outer pointer on the knurled rim, dark inner one across the brushed face.
            EXPECT_LT(angularDistance(extremeAngle(image, c, 0.87f * rm, scale, true), a), 0.03f)
                << scale << " " << a;
            EXPECT_LT(angularDistance(extremeAngle(image, c, 0.4f * rm, scale, false), a), 0.03f)
                << scale << " " << a;

            // A wedge of the face away from the pointer: its grey under the vertical sheen.
            for (const int wedge : {10, 50, 95})
            {
                // The face is made of 120 wedges of 3 degrees, and the half takes the middle of
                // one: wedge 10 is sampled at 31.5 degrees.
                const float m = ((float)wedge + 0.5f) * 2.0f * pi / 120.0f;
                // Close to the pointer its dark line could cover the sample. Wedge 10, at 0.55
                // rad, is left out for a = 0.3, and wedge 95, at -1.28 rad, for a = -1.2.
                if (angularDistance(m, a) < 0.3f)
                    continue;
                const P p = c + dir(m) * (0.5f * ri);
                // Two cosine waves around a middle value make the brushed look. The sum stays
                // between 0.20 and 0.96, so the clamp does not change it.
                const float v = 0.58f + 0.3f * std::cos(2.0f * m - 0.8f) + 0.08f * std::cos(6.0f * m);
                const float grey = std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f);
                const float t = ((std::floor(p.y * scale) + 0.5f) / scale - (c.y - ri)) / (2.0f * ri);
                // The sheen fades from white with alpha 56 at the top of the face to black with
                // alpha 46 at the bottom. Halfway down, alpha is 51 / 255 = 0.2 and the sheen's
                // grey 127.5, so a face grey of 148 becomes 148 * 0.8 + 25.5 = 143.9.
                const float alpha = (56.0f + (46.0f - 56.0f) * t) / 255.0f;
                const float white = 255.0f * (1.0f - t);
                const float expected = grey * (1.0f - alpha) + alpha * white;
                EXPECT_NEAR(at(image, p, scale).getRed(), expected, 4.0f)
                    << scale << " " << a << " " << wedge;
            }
        }
}

TEST_F(Knob, TieredCapDotMarkerAndFlutes)
{
    set("tieredCap", true);
    const float r1 = r0 - 1.0f;
    const juce::Colour ivory(0xffd8d4b8);
    for (const bool marker : {false, true})
    {
        set("tieredMarker", marker);
        for (const float a : {0.0f, 1.0f, -2.2f})
        {
            const auto image = render(1.0f, box, a);
            // The dot is drawn with or without the marker. The opposite side must differ clearly,
            // or a ring of ivory would pass as well.
            EXPECT_LE(channelDiff(at(image, c + dir(a) * (0.47f * r1), 1), ivory), 1) << a;
            EXPECT_GT(channelDiff(at(image, c + dir(a + pi) * (0.47f * r1), 1), ivory), 40) << a;

            // One foot of the marker lies 0.76 of the radius out and 0.11 to the side, which is
            // 0.144 rad off the knob angle at a distance of 0.768. The sample is the middle of the
            // leg from there to the apex, so it tells whether the marker is drawn.
            const float theta = std::atan2(0.11f, 0.76f);
            const P legStart = c + dir(a - theta) * std::hypot(0.11f * r1, 0.76f * r1);
            const P apex = c + dir(a) * (0.98f * r1);
            const auto leg = at(image, (legStart + apex) / 2.0f, 1);
            if (marker)
                EXPECT_LE(channelDiff(leg, ivory), 1) << a;
            else
                EXPECT_GT(channelDiff(leg, ivory), 40) << a;

            // Fluted skirt: notches midway between the knob angle's eighths, on the side free
            // of rim highlights.
            for (int k = 0; k < 8; ++k)
                for (const bool flute : {true, false})
                {
                    const float t = a + (flute ? pi / 8.0f : 0.0f) + (float)k * pi / 4.0f;
                    // Adding two full turns keeps the argument of fmod positive for the negative
                    // knob angles used here, so the result runs from 0 to 360 clockwise from the
                    // top. Samples outside 35 to 205 degrees are skipped.
                    const float degrees = juce::radiansToDegrees(std::fmod(t + 4.0f * pi, 2.0f * pi));
                    if (degrees < 35.0f || degrees > 205.0f)
                        continue;
                    // At 0.96 of the radius the point is outside a flute, whose floor is at 0.925,
                    // but inside a ridge.
                    const auto rim = at(image, c + dir(t) * (0.96f * r1), 1);
                    if (flute)
                        EXPECT_EQ(rim, background) << a << " " << k;
                    else
                        EXPECT_NE(rim, background) << a << " " << k;
                }

            // The first tier, level with the centre.
            for (const float side : {-1.0f, 1.0f})
            {
                const P p(c.x + side * 0.7f * r1, c.y);
                // Level with the centre, t is just over a half, because the row's middle lies half
                // a pixel below the centre line.
                const float t = (std::floor(p.y) + 0.5f - (c.y - 0.76f * r1)) / (1.52f * r1);
                EXPECT_LE(
                    channelDiff(at(image, p, 1), lerp(juce::Colour(0xff3c3c3b), juce::Colour(0xff252524), t)),
                    2)
                    << a;
            }
        }
    }
}

TEST_F(Knob, PointerKnobRowsPlaceBarMarkerAndTip)
{
    const float r1 = r0 - 1.0f;
    const juce::Colour ivory(0xffd8d4b8);
    for (int row = 0; row < 3; ++row)
    {
        set("pointerShape", row);
        const auto& shape = brivane::pointerShapes[(size_t)row];
        // The longer of bar and skirt is made to reach r1, so the whole knob fits its square
        // whatever the proportions of the table row.
        const float radius = r1 / std::max(shape.length, shape.skirtRadius);
        const float rc = shape.capRadius * radius;
        for (const float a : {0.0f, 0.8f, -2.4f, pi})
        {
            const auto image = render(1.0f, box, a);
            // The marker points at the value...
            const float theta = std::atan2(shape.markerSpread, shape.markerInner);
            // The marker's foot is given by its distance along the knob direction and its spread
            // to the side; angle and hypotenuse turn these into a point. As on the tiered cap, the
            // middle of the leg is sampled.
            const P legStart =
                c + dir(a + theta) * (std::hypot(shape.markerSpread, shape.markerInner) * radius);
            const P apex = c + dir(a) * (shape.skirtRadius * radius);
            EXPECT_LE(channelDiff(at(image, (legStart + apex) / 2.0f, 1), ivory), 1) << row << " " << a;
            EXPECT_EQ(at(image, c + dir(a) * (1.1f * radius), 1), background) << row << " " << a;

            // ...the bar hangs the other way, shaded across its width, and ends at r0 - 1.
            const P onBar = c - dir(a) * ((rc + shape.length * radius) / 2.0f);
            // The point is midway between the cap's edge and the bar's end, clear of both, and on
            // the bar's middle line, where the shading across the width is halfway between its two
            // colours.
            EXPECT_LE(channelDiff(at(image, onBar, 1),
                                  lerp(juce::Colour(0xff353535), juce::Colour(0xff1e1e1e), 0.5f)),
                      3)
                << row << " " << a;
            EXPECT_EQ(at(image, c - dir(a) * (r1 + 1.5f), 1), background) << row << " " << a;
            EXPECT_LE(
                channelDiff(at(image, c, 1), lerp(juce::Colour(0xff48484a), juce::Colour(0xff2a2a2b), 0.5f)),
                2)
                << row << " " << a;
        }

        // The tip line, one unit inside the bar's end, where it lies on whole pixel rows.
        const auto down = render(1.0f, box, 0.0f);
        // At angle 0 the bar hangs down and ends at y = 110 + 99 = 209, so the line one unit thick
        // fills pixel row 208.
        EXPECT_LE(channelDiff(down.getPixelAt((int)c.x, (int)(c.y + r1 - 1.0f)), juce::Colour(0xff6a6a6a)), 2)
            << row;
        const auto up = render(1.0f, box, pi);
        // At angle pi the bar stands up and ends at y = 11. The line lies below that edge, in row
        // 11, so nothing is added here.
        EXPECT_LE(channelDiff(up.getPixelAt((int)c.x, (int)(c.y - r1)), juce::Colour(0xff6a6a6a)), 2) << row;
    }
}

TEST_F(Knob, PlainKnobBodyCapShadingAndPointer)
{
    const auto& t = theme();
    const auto lab = brivane::toOklab(t.faderCap.getARGB());
    // Shifts only the lightness of the cap colour in Oklab and keeps its hue components, which is
    // how the expected rim and face shades are derived.
    const auto shade = [&](float dL) { return brivane::oklabToColour(lab.L + dL, lab.a, lab.b, 1.0f); };
    const float rk = r0 - 5.0f;
    for (const float a : {0.6f, 1.3f, -2.1f}) // the pointer clear of the column checked
    {
        const auto image = render(1.0f, box, a);
        // The cap has radius 95 and the knob 100, so 98 below the centre the ring around the cap
        // shows the well colour.
        EXPECT_LE(channelDiff(image.getPixelAt((int)c.x, (int)(c.y + r0 - 2.0f)), t.well), 1);
        // A rim one pixel wide lit from the top, then the face, brightest across the middle.
        // (The rim pixel is about 98 % covered: the circle curves away within it.)
        EXPECT_LE(channelDiff(image.getPixelAt((int)c.x, (int)(c.y - rk)), shade(t.bevel.capHighlight)), 5);
        EXPECT_LE(channelDiff(image.getPixelAt((int)c.x, (int)(c.y - rk + 1.0f)), shade(-t.bevel.cap)), 2);
        // Top and middle of the face differ by twice the bevel amount: darker than the cap colour
        // just under the rim, lighter at the centre.
        EXPECT_LE(channelDiff(image.getPixelAt((int)c.x, (int)c.y), shade(t.bevel.cap)), 2);
        // The theme's cap is dark (HSP brightness under 0.65): a bright pointer.
        EXPECT_LT(angularDistance(extremeAngle(image, c, 0.7f * rk, 1.0f, true), a), 0.03f) << a;
        EXPECT_LE(channelDiff(at(image, c + dir(a) * (0.7f * rk), 1), t.textBright), 60) << a;
    }

    // A bright cap gets its pointer in the window colour.
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xffe0e0e0));
    for (const float a : {0.5f, -1.0f})
    {
        const auto image = render(2.0f, box, a);
        // Now the darkest angle is looked for, since the pointer is dark on a light cap.
        EXPECT_LT(angularDistance(extremeAngle(image, c, 0.7f * rk, 2.0f, false), a), 0.03f) << a;
        EXPECT_LE(channelDiff(at(image, c + dir(a) * (0.7f * rk), 2), t.window), 20) << a;
    }
}

TEST_F(Knob, PlainKnobValueArc)
{
    const auto& t = theme();
    const juce::Colour custom(0xff40c040);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The arc runs from the origin's angle to the value's, over a range of -2.4 to 2.4. Position
    // 0.75 is angle 1.2. An origin of 7.5 in 0 to 10 is also at 1.2, so with position 0.25 the arc
    // covers -1.2 to 1.2. Without a usable origin it starts at zero for a bipolar range and at the
    // range's start for 0 to 10; an origin beyond the range counts as its end.
    const struct
    {
        const char* name;
        double min, max;
        juce::var origin; // void: absent
        float position;
        bool enabled;
        bool customFill;
        std::vector<float> onArc, offArc; // angles
        juce::Colour colour;
    } cases[] = {
        {"bipolar, right of centre", -1, 1, {}, 0.75f, true, false, {0.6f}, {-0.6f, 1.8f}, t.accentHover},
        {"bipolar, left of centre", -1, 1, {}, 0.25f, true, false, {-0.6f}, {0.6f}, t.accentHover},
        {"unipolar from the start", 0, 10, {}, 0.5f, true, false, {-1.2f}, {1.2f}, t.accentHover},
        {"origin property", 0, 10, 7.5, 0.25f, true, false, {0.0f}, {1.8f, -1.8f}, t.accentHover},
        {"origin as text", 0, 10, "7.5", 0.25f, true, false, {0.0f}, {1.8f, -1.8f}, t.accentHover},
        {"origin at the value", 0, 10, 5, 0.5f, true, false, {}, {0.0f, 0.3f, -0.3f}, t.accentHover},
        {"origin beyond the range", 0, 10, 50, 0.5f, true, false, {1.2f}, {-1.2f}, t.accentHover},
        {"origin NaN is ignored", -1, 1, (double)nan, 0.75f, true, false, {0.6f}, {-0.6f}, t.accentHover},
        {"origin text ignored", -1, 1, "left", 0.75f, true, false, {0.6f}, {-0.6f}, t.accentHover},
        {"own fill colour", -1, 1, {}, 0.75f, true, true, {0.6f}, {-0.6f}, custom},
        {"disabled", -1, 1, {}, 0.75f, false, true, {0.6f}, {-0.6f}, t.textDisabled},
    };
    for (const auto& test : cases)
    {
        slider.getProperties().clear();
        set("valueArc", true);
        if (!test.origin.isVoid())
            set("valueArcOrigin", test.origin);
        slider.setRange(test.min, test.max);
        slider.setEnabled(test.enabled);
        // Clearing the properties does not touch colours, so the fill colour set by one case has
        // to be removed for the next.
        if (test.customFill)
            slider.setColour(juce::Slider::rotarySliderFillColourId, custom);
        else
            slider.removeColour(juce::Slider::rotarySliderFillColourId);

        const auto image = renderRange(2.0f, box, test.position, -2.4f, 2.4f);
        // At radius 98 the pixel shows the arc's colour where the arc runs and the well colour
        // elsewhere, which makes one radius serve both checks.
        for (const float angle : test.onArc)
            EXPECT_LE(channelDiff(at(image, c + dir(angle) * (r0 - 2.0f), 2), test.colour), 2)
                << test.name << angle;
        for (const float angle : test.offArc)
            EXPECT_LE(channelDiff(at(image, c + dir(angle) * (r0 - 2.0f), 2), t.well), 1)
                << test.name << angle;
    }
}

// -- Choosing the variant ---------------------------------------------------------------------

TEST_F(Knob, FirstMatchingPropertyChoosesTheVariant)
{
    // Clears the slider before setting a single property, so each reference picture shows exactly
    // one variant. All pictures use the same scale, box and angle, which lets them be compared
    // pixel by pixel.
    const auto only = [&](const char* name, const juce::var& value)
    {
        slider.getProperties().clear();
        set(name, value);
        return render(1.0f, box, 0.9f);
    };
    const auto screw = only("screw", true);
    const auto aluminium = only("aluminiumCap", "ffb0b8c0");
    const auto metal = only("metalCap", true);
    const auto tiered = only("tieredCap", true);
    const auto pointer = only("pointerShape", 1);
    slider.getProperties().clear();
    const auto plain = render(1.0f, box, 0.9f);

    // The first rows set several properties at once and drop the leading one each time, which
    // fixes the order of precedence: screw, aluminium, metal, tiered, pointer.
    const struct
    {
        std::vector<std::pair<const char*, juce::var>> properties;
        const juce::Image* expected;
    } cases[] = {
        {{{"screw", true},
          {"aluminiumCap", "ffb0b8c0"},
          {"metalCap", true},
          {"tieredCap", true},
          {"pointerShape", 1}},
         &screw},
        {{{"aluminiumCap", "ffb0b8c0"}, {"metalCap", true}, {"tieredCap", true}, {"pointerShape", 1}},
         &aluminium},
        {{{"metalCap", true}, {"tieredCap", true}, {"pointerShape", 1}}, &metal},
        {{{"tieredCap", true}, {"pointerShape", 1}}, &tiered},
        {{{"pointerShape", "1"}}, &pointer},
        {{{"screw", false}, {"metalCap", false}, {"tieredCap", 0}}, &plain},
        // Values that name nothing fall through to the next test, in the end to the plain knob.
        {{{"aluminiumCap", "silver"}, {"metalCap", true}}, &metal},
        {{{"pointerShape", 3}}, &plain},
        {{{"pointerShape", -1}}, &plain},
        {{{"pointerShape", 0.5}}, &plain},
        {{{"pointerShape", std::numeric_limits<double>::quiet_NaN()}}, &plain},
        {{{"pointerShape", "two"}}, &plain},
        {{{"pointerShape", juce::var()}}, &plain},
        {{{"aluminiumCap", "12345"}}, &plain},
        {{{"aluminiumCap", 42}}, &plain},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        slider.getProperties().clear();
        for (const auto& [name, value] : cases[i].properties)
            set(name, value);
        EXPECT_EQ(imageDiff(render(1.0f, box, 0.9f), *cases[i].expected), 0) << "case " << i;
    }
    // Guards the comparisons above: if two variants looked alike, choosing the wrong one would go
    // unnoticed.
    EXPECT_GT(imageDiff(screw, plain), 0);
    EXPECT_GT(imageDiff(pointer, plain), 0);
}

TEST_F(Knob, SixDigitAluminiumCapIsOpaque)
{
    set("aluminiumCap", "B0B8C0");
    const auto six = render(1.0f, box, 0.4f);
    set("aluminiumCap", "FFB0B8C0");
    EXPECT_EQ(imageDiff(render(1.0f, box, 0.4f), six), 0);
    set("aluminiumCap", "80B0B8C0"); // half transparent: the dark rim shows through
    EXPECT_GT(imageDiff(render(1.0f, box, 0.4f), six), 40);
}

TEST_F(Knob, KnobSquareSitsAtTheLeftOfAWideBoxAndMidHeightOfATallOne)
{
    for (const auto& variant : std::vector<std::pair<const char*, juce::var>>{
             {"plain", {}}, {"screw", true}, {"metalCap", true}, {"tieredCap", true}, {"pointerShape", 2}})
    {
        slider.getProperties().clear();
        if (!variant.second.isVoid())
            set(variant.first, variant.second);
        // The image takes the slider's size, so it must be large enough for every box. A tall box
        // of 100 by 300 puts the square at y = (300 - 100) / 2 = 100, the same place as the
        // reference box.
        slider.setBounds(0, 0, 300, 300);
        const auto square = render(1.0f, {0, 100, 100, 100}, 1.0f);
        EXPECT_EQ(imageDiff(render(1.0f, {0, 0, 100, 300}, 1.0f), square), 0) << variant.first;
        const auto topLeft = render(1.0f, {0, 0, 100, 100}, 1.0f);
        EXPECT_EQ(imageDiff(render(1.0f, {0, 0, 300, 100}, 1.0f), topLeft), 0) << variant.first;
    }
}

TEST_F(Knob, DegenerateBoxesAndValuesDrawWithoutFault)
{
    const std::vector<std::pair<const char*, juce::var>> variants{
        {"plain", {}},       {"screw", true},     {"aluminiumCap", "c0c0c0"}, {"metalCap", true},
        {"tieredCap", true}, {"pointerShape", 0}, {"valueArc", true},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [name, value] : variants)
        for (const int side : {0, 1, 2, 3, 5, 7, 11})
            for (const float scale : {1.0f, 1.5f, 2.0f, 3.0f})
            {
                slider.getProperties().clear();
                set(name, value);
                set("tieredMarker", true);
                // Small enough to draw quickly, yet larger than the widest box of 11.
                slider.setBounds(0, 0, 12, 12);
                renderRange(scale, {0, 0, side, side}, 0.5f, -2.4f, 2.4f);
                // A negative height together with NaN as position and start angle. The pictures
                // are not examined: the test passes when all drawings return.
                renderRange(scale, {0, 0, side, -side}, nan, nan, 2.4f);
            }
    SUCCEED();
}

// -- Image caches -----------------------------------------------------------------------------

TEST(KnobImageCache, DropsTheOldestEntryFirstAndAHitDoesNotRenewIt)
{
    brivane::knobs::ImageFifo<int> cache(3);
    // Empty images will do, because find reports an entry by a pointer to it and not by what the
    // image holds.
    for (int key = 1; key <= 3; ++key)
        cache.add(key, {});
    EXPECT_NE(cache.find(1), nullptr);
    // Key 1 has just been found, yet it is the one to go: the order of adding decides, not the
    // last use. The count of added images rises to 4 while 3 are held.
    cache.add(4, {});
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find(1), nullptr);
    for (int key = 2; key <= 4; ++key)
        EXPECT_NE(cache.find(key), nullptr) << key;
    EXPECT_EQ(cache.added(), 4u);
}

TEST(KnobImageCache, ProcessWideLimits)
{
    EXPECT_EQ(brivane::knobs::paintingCache().limit(), 256u);
    EXPECT_EQ(brivane::knobs::metalCapCache().limit(), 64u);
}

TEST(KnobImageCache, CachedPaintingMatchesDirectPaintingAtFractionalOrigins)
{
    // The shapes keep within 21 by 15 units from each origin used below, since a cached picture
    // covers only that area and would cut off the rest.
    const auto painter = [](juce::Graphics& g)
    {
        g.setColour(juce::Colour(0xc0ff8000));
        g.fillEllipse(13.3f, 9.7f, 17.2f, 11.9f);
        g.setColour(juce::Colour(0xff2040ff));
        g.drawLine(13.1f, 22.6f, 31.4f, 10.2f, 1.3f); // square ends stay inside the area
    };
    for (const P origin : {P(12.0f, 9.0f), P(12.1f, 9.6f), P(11.5f, 8.25f)})
        for (const float scale : {1.0f, 2.0f, 3.0f})
        {
            const auto draw = [&](bool cached)
            {
                juce::Image image(juce::Image::ARGB, (int)(48 * scale), (int)(40 * scale), true);
                juce::Graphics g(image);
                g.fillAll(background);
                g.addTransform(juce::AffineTransform::scale(scale));
                // Images are drawn with the opacity of the current colour, so the cached path has
                // to set its own or its picture would come out almost invisible.
                g.setColour(juce::Colour(0x20000000)); // a faint brush left by earlier drawing
                if (cached)
                    brivane::knobs::drawWithImageCache(g, {99.0f, origin.x, origin.y}, painter, origin,
                                                       {21.0f, 15.0f});
                else
                    painter(g);
                return image;
            };
            const auto before = brivane::knobs::paintingCache().added();
            const auto cached = draw(true);
            // One image is added for every scale although the key passed in holds only the origin,
            // so the cache itself must tell the scales apart.
            EXPECT_EQ(brivane::knobs::paintingCache().added(), before + 1);
            EXPECT_LE(imageDiff(cached, draw(false)), 2) << origin.x << " " << origin.y << " " << scale;
        }
}

TEST_F(Knob, PlainKnobCacheHitsAtWholeScalesAndIsBypassedAtOneAndAHalf)
{
    const auto& cache = brivane::knobs::paintingCache();
    for (const bool arc : {false, true})
    {
        set("valueArc", arc);
        // The two passes use different sizes, because the second could otherwise find images left
        // by the first and add none.
        const juce::Rectangle<int> odd{7, 9, 171 + (arc ? 2 : 0), 171 + (arc ? 2 : 0)};
        auto before = cache.added();
        const auto first = render(2.0f, odd, 0.7f);
        EXPECT_EQ(cache.added(), before + 2) << "body and cap";
        // Only the angle has changed. The pointer is drawn over the cached body and cap, so the
        // turn needs no new image.
        const auto second = render(2.0f, odd, -1.4f);
        EXPECT_EQ(cache.added(), before + 2) << "both hit, at any angle";
        EXPECT_EQ(imageDiff(render(2.0f, odd, 0.7f), first), 0);

        // Uncached at a scale that is not whole, and painted just as the cached images show it.
        before = cache.added();
        render(1.5f, odd, 0.7f);
        EXPECT_EQ(cache.added(), before);
        // Scale 2 comes from the cache and a scale just above it is painted directly, which allows
        // the two paths to be compared on the same pixels.
        EXPECT_LE(imageDiff(render(justAboveTwo(), odd, 0.7f), first), 3);
        EXPECT_LE(imageDiff(render(justAboveTwo(), odd, -1.4f), second), 3);
        EXPECT_EQ(cache.added(), before);
    }
}

TEST_F(Knob, MetalCapCacheHitsAtWholeScalesAndIsBypassedAtOneAndAHalf)
{
    set("metalCap", true);
    const auto& cache = brivane::knobs::metalCapCache();
    const juce::Rectangle<int> odd{5, 8, 163, 163};
    auto before = cache.added();
    const auto first = render(2.0f, odd, 0.7f);
    EXPECT_EQ(cache.added(), before + 1);
    // The whole metal cap takes one image, and turning the knob reuses it, so the pointers cannot
    // be part of it.
    render(2.0f, odd, -2.0f);
    EXPECT_EQ(cache.added(), before + 1);
    render(3.0f, odd, 0.7f);
    EXPECT_EQ(cache.added(), before + 2) << "each scale has its own image";

    before = cache.added();
    render(1.5f, odd, 0.7f);
    EXPECT_LE(imageDiff(render(justAboveTwo(), odd, 0.7f), first), 4); // layers composed twice
    EXPECT_EQ(cache.added(), before);
}

TEST_F(Knob, CachesEvictTheOldestKnobFirst)
{
    // Fills the cache with as many knobs as it holds, each of its own size, which also pushes out
    // whatever earlier tests left. The painting cache takes 256 / 2 = 128 knobs with sides 20 to
    // 147, the metal cache 64 with sides 20 to 83.
    const auto evicts = [&](const auto& cache, size_t perKnob)
    {
        const size_t knobs = cache.limit() / perKnob;
        const auto draw = [&](int side) { render(2.0f, {0, 0, side, side}, 0.3f); };
        const int oldest = 20; // sizes no other test draws at scale 2
        draw(oldest);
        for (int i = 1; i < (int)knobs; ++i)
            draw(oldest + i);
        auto before = cache.added();
        draw(oldest); // still held: a hit that does not renew it
        EXPECT_EQ(cache.added(), before);
        draw(oldest + (int)knobs); // one more pushes the oldest out
        // The extra knob has added its own images, so the count is taken afresh before asking
        // which of the old ones are still held.
        before = cache.added();
        draw(oldest + 1);
        EXPECT_EQ(cache.added(), before) << "the second oldest stays";
        draw(oldest);
        EXPECT_EQ(cache.added(), before + perKnob) << "the oldest was dropped";
    };
    // Has to hold the largest knob drawn, with side 20 + 128 = 148.
    slider.setBounds(0, 0, 200, 200);
    evicts(brivane::knobs::paintingCache(), 2);
    set("metalCap", true);
    evicts(brivane::knobs::metalCapCache(), 1);
}

TEST_F(Knob, CapColoursThatShareAFloatStillGetTheirOwnImages)
{
    // 0xff8776a7 and 0xff8776ff round to the same float; their caps must not share an image.
    const juce::Rectangle<int> odd{3, 3, 157, 157};
    juce::Image caps[2];
    const juce::uint32 colours[2] = {0xff8776a7, 0xff8776ff};
    // At this size neighbouring floats are 256 apart, so both values become 0xff877700. The check
    // keeps the test meaningful should the colours be changed.
    ASSERT_EQ((float)colours[0], (float)colours[1]);
    for (int i = 0; i < 2; ++i)
    {
        slider.setColour(juce::Slider::thumbColourId, juce::Colour(colours[i]));
        caps[i] = render(2.0f, odd, 0.0f);
        // Compares with a direct painting, so a picture taken from the other colour's entry would
        // be noticed.
        EXPECT_LE(imageDiff(render(justAboveTwo(), odd, 0.0f), caps[i]), 3) << i;
    }
    const P centre(3.0f + 78.5f, 3.0f + 78.5f);
    // The angle is 0 and the pointer is up, so 20 units below the centre shows bare cap. The blue
    // channels asked for are 167 and 255, and a gap of more than 40 cannot come from one shared
    // image.
    EXPECT_GT(at(caps[1], centre + P(0.0f, 20.0f), 2).getBlue() -
                  at(caps[0], centre + P(0.0f, 20.0f), 2).getBlue(),
              40);
}

// -- Pictures ---------------------------------------------------------------------------------

// Set OMBRA_KNOB_RENDER to a file name to keep a picture of every variant at scale 2.
TEST_F(Knob, AllVariantsSideBySide)
{
    const std::vector<std::vector<std::pair<const char*, juce::var>>> variants{
        {{"screw", true}},     {{"aluminiumCap", "c0c4c8"}},
        {{"metalCap", true}},  {{"tieredCap", true}, {"tieredMarker", true}},
        {{"pointerShape", 0}}, {{"pointerShape", 1}},
        {{"pointerShape", 2}}, {{"valueArc", true}},
    };
    const int cell = 120, columns = 4;
    const auto cellOrigin = [&](size_t i)
    { return juce::Point<int>((int)(i % columns) * cell, (int)(i / columns) * cell); };
    // The row count is rounded up: (8 + 3) / 4 = 2 rows, giving a sheet of 960 by 480 pixels.
    juce::Image sheet(juce::Image::ARGB, cell * 2 * columns,
                      cell * 2 * (int)((variants.size() + columns - 1) / columns), true);
    juce::Graphics g(sheet);
    g.fillAll(theme().window);
    slider.setBounds(0, 0, cell, cell);
    slider.setRange(-1.0, 1.0);
    for (size_t i = 0; i < variants.size(); ++i)
    {
        slider.getProperties().clear();
        for (const auto& [name, value] : variants[i])
            set(name, value);
        // Restores the transform after each knob; otherwise the offsets and scales of all earlier
        // cells would add up.
        juce::Graphics::ScopedSaveState state(g);
        // The offset is applied before the doubling, so it is in units: cell 5 is in column 1 and
        // row 1, at (120, 120), and starts at pixel (240, 240). The ink check then looks at the
        // cell's middle, 120 pixels further on.
        g.addTransform(juce::AffineTransform::translation(cellOrigin(i).toFloat()).scaled(2.0f));
        lookAndFeel.drawRotarySlider(g, 10, 10, cell - 20, cell - 20, 0.7f, -2.4f, 2.4f, slider);
    }
    // Every knob puts ink into its own cell.
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_NE(sheet.getPixelAt(2 * cellOrigin(i).x + cell, 2 * cellOrigin(i).y + cell), theme().window)
            << i;

    if (const auto* target = std::getenv("OMBRA_KNOB_RENDER"))
    {
        juce::File file(target);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(sheet, out);
    }
}
