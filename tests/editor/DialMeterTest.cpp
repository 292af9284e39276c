#include "editor/DialMeter.h"
#include "editor/NeedleBallistics.h"
#include "support/PaintingInternals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using brivane::DialMeter;
using brivane::ScaleMark;
using brivane::testing::PaintingInternals;

constexpr float radiansToDegrees = 57.2957795f;

std::unique_ptr<DialMeter> makeMeter(int w = 120, int h = 120)
{
    auto meter = std::make_unique<DialMeter>(brivane::makeVuScale(), "OMBRATHANE");
    meter->setSize(w, h);
    return meter;
}

// The meter painted as its parent would, into an image `scale` times its size.
juce::Image render(DialMeter& meter, float scale)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)meter.getWidth() * scale),
                      juce::roundToInt((float)meter.getHeight() * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    meter.paintEntireComponent(g, false);
    return image;
}

// The pixel at a point given in the meter's own units.
juce::Colour pixelAt(const juce::Image& image, const DialMeter& meter, juce::Point<float> p)
{
    const float s = (float)image.getWidth() / (float)meter.getWidth();
    return image.getPixelAt((int)std::floor(p.x * s), (int)std::floor(p.y * s));
}

juce::Point<float> onDial(const DialMeter& meter, float radiusFraction, float degrees)
{
    const float W = (float)meter.getWidth(), H = (float)meter.getHeight();
    const float a = degrees / radiansToDegrees;
    return {0.5f * W + radiusFraction * W * std::sin(a), 0.6973f * H - radiusFraction * W * std::cos(a)};
}

bool isCream(juce::Colour c)
{
    return c.getAlpha() == 255 && c.getRed() > 170 && c.getGreen() > 130 && c.getBlue() < c.getRed() - 30;
}

bool isRed(juce::Colour c)
{
    return c.getRed() > 100 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue();
}

bool isDark(juce::Colour c)
{
    return c.getAlpha() == 255 && c.getRed() < 70 && c.getGreen() < 70 && c.getBlue() < 70;
}
} // namespace

// The scale against the published table: dB value, position to 6 decimals, angle to 3.
TEST(NeedleScale, SeventeenMarksInPositionOrder)
{
    const struct
    {
        double dB;
        double angle;
        const char* label;
    } table[] = {{-20, -48.5, "-20"}, {-10, -36.1, "-10"}, {-7, -26.8, "-7"}, {-6, -22.842, ""},
                 {-5, -18.4, "-5"},   {-4, -13.311, ""},   {-3, -7.6, "-3"},  {-2, -0.1, "-2"},
                 {-1, 7.7, "-1"},     {-0.5, 11.973, ""},  {0, 16.5, "0"},    {0.5, 21.113, ""},
                 {1, 26.0, "+1"},     {1.5, 30.953, ""},   {2, 36.2, "+2"},   {2.5, 41.979, ""},
                 {3, 48.1, "+3"}};
    const auto scale = brivane::makeVuScale();
    ASSERT_EQ(scale.size(), std::size(table));
    for (size_t i = 0; i < scale.size(); ++i)
    {
        SCOPED_TRACE(table[i].dB);
        EXPECT_NEAR(scale[i].position, std::pow(10.0, (table[i].dB - 3.0) / 20.0), 1.0e-6);
        EXPECT_NEAR(scale[i].angleDegrees, table[i].angle, 1.0e-3);
        EXPECT_EQ(scale[i].text, table[i].label);
        EXPECT_EQ(scale[i].red, table[i].dB > 0.0);
    }
}

TEST(NeedleScale, AngleForPosition)
{
    const auto meter = makeMeter();
    const struct
    {
        const char* what;
        float position;
        double degrees;
    } cases[] = {
        {"0 mark", 0.70794576f, 16.5},
        {"full scale", 1.0f, 48.1},
        {"-20 mark", 0.070794578f, -48.5},
        {"half way between -3 and -2", 0.5f * (0.50118723f + 0.56234133f), 0.5 * (-7.6 - 0.1)},
        // Below the scale the first segment carries on: rest in IN/OUT mode, 10^(-45/20).
        {"rest of the level modes", 0.0056234132f,
         -48.5 + (0.0056234132 - 0.070794578) / (0.22387211 - 0.070794578) * (-36.1 + 48.5)},
        {"zero", 0.0f, -48.5 - 0.070794578 / (0.22387211 - 0.070794578) * (-36.1 + 48.5)},
        {"above full scale, along the last segment", 1.05f,
         48.1 + 0.05 / (1.0 - 0.94406088) * (48.1 - 41.979)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(meter->angleForPosition(c.position) * radiansToDegrees, c.degrees, 2.0e-3) << c.what;
    EXPECT_NEAR(meter->angleForPosition(0.0056234132f) * radiansToDegrees, -53.8, 0.05);

    // Fewer than two marks: straight up, whatever the position.
    for (const auto& scale : {std::vector<ScaleMark>{}, std::vector<ScaleMark>{{0.5f, "0", false, 30.0f}}})
    {
        DialMeter bare(scale, "");
        for (const float p : {0.0f, 0.5f, 1.0f})
            EXPECT_EQ(bare.angleForPosition(p), 0.0f);
    }
}

// The face is rendered once per pixel size and glow; the needle draws live.
TEST(NeedleMeterCache, FaceRendersOnlyWhenItsLookChanges)
{
    auto meter = makeMeter();
    meter->setNeedlePosition(brivane::needle::zeroMark);
    const auto first = render(*meter, 1.0f);
    render(*meter, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*meter), 1);

    meter->setNeedlePosition(0.3f);
    const auto moved = render(*meter, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*meter), 1) << "a needle move must not re-render the face";
    // ... yet it does move: the needle's tip region differs.
    const auto tipBefore = onDial(*meter, 0.40f, 16.5f);
    EXPECT_NE(pixelAt(first, *meter, tipBefore), pixelAt(moved, *meter, tipBefore));

    meter->setGlow(juce::Colour(0xffffc550), false); // the defaults: nothing changes
    render(*meter, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*meter), 1);

    meter->setGlow(juce::Colour(0xccff8f30), true);
    render(*meter, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*meter), 2) << "a glow change re-renders the face";

    render(*meter, 2.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*meter), 3)
        << "another display scale rebuilds at its pixel size";
    EXPECT_EQ(PaintingInternals::faceCache(*meter).getWidth(), 240);
    EXPECT_EQ(PaintingInternals::faceCache(*meter).getHeight(), 240);
}

// Zero width or height, or a pixel size that rounds to nothing, paints nothing at all.
TEST(NeedleMeterCache, NoPixelsNoPaint)
{
    const struct
    {
        int w, h;
        float scale;
    } cases[] = {{0, 50, 1.0f}, {50, 0, 1.0f}, {50, 1, 0.4f}, {1, 50, 0.4f}};
    for (const auto& c : cases)
    {
        auto meter = makeMeter(c.w, c.h);
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(c.scale));
            meter->paint(g);
        }
        EXPECT_FALSE(PaintingInternals::faceCache(*meter).isValid())
            << c.w << "x" << c.h << " at " << c.scale;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << c.w << "x" << c.h << " at " << c.scale;
    }
}

// Pixels at points computed from the geometry, at two display scales.
TEST(NeedleMeterRender, WindowScaleAndNeedleWhereTheGeometrySays)
{
    // About the size the editor shows at 1000 x 577 and at twice that.
    auto meter = makeMeter(180, 181);
    meter->setNeedlePosition(brivane::needle::zeroMark);
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = render(*meter, scale);
        // Paper inside the window, left of the caption and clear of the needle.
        EXPECT_TRUE(isCream(pixelAt(image, *meter, onDial(*meter, 0.30f, -20.0f))));
        // Red zone arc between the 0 and +3 marks; black arc below 0.
        EXPECT_TRUE(isRed(pixelAt(image, *meter, onDial(*meter, 0.4339f, 33.0f))));
        EXPECT_TRUE(isDark(pixelAt(image, *meter, onDial(*meter, 0.4339f, -30.0f))));
        // Dark upper needle at the 0 mark, between the housing and the scale.
        EXPECT_TRUE(isDark(pixelAt(image, *meter, onDial(*meter, 0.35f, 16.5f))));
        // Dark body outside the window, transparent corner.
        EXPECT_TRUE(isDark(pixelAt(image, *meter, {0.5f * 180.0f, 0.97f * 181.0f})));
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        if (scale == 2.0f && std::getenv("OMBRA_EDITOR_RENDER") != nullptr)
            if (auto out = juce::File(std::getenv("OMBRA_EDITOR_RENDER")).getChildFile("meter.png");
                out.deleteFile())
            {
                juce::FileOutputStream stream(out);
                juce::PNGImageFormat().writeImageToStream(image, stream);
            }
    }
}
