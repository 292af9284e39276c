#include "look/ColourMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using brivane::oklabToColour;
using brivane::toOklab;

// sRGB byte of a grey with OKLab lightness L: the LMS rows each sum to one, so linear
// grey = L^3 for every channel; then the sRGB transfer curve, in double precision.
juce::uint32 greyByte(double L)
{
    const auto linear = L * L * L;
    const auto encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<juce::uint32>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
}

juce::uint32 greyArgb(double L)
{
    const auto g = greyByte(L);
    return 0xff000000u | (g << 16) | (g << 8) | g;
}
} // namespace

TEST(ColourMaths, EdgeValuesToColour)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float L, a, b, alpha;
        juce::uint32 argb;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 1.0f, 0xffffffff},
        {0.5f, 0.0f, 0.0f, 1.0f, greyArgb(0.5)},
        {0.25f, 0.0f, 0.0f, 1.0f, greyArgb(0.25)},
        {0.0f, 0.0f, 0.0f, 1.0f, 0xff000000},
        {0.0f, 0.0f, 0.0f, 0.5f, 0x80000000}, // 127.5 rounds to the even 128
        {0.0f, 0.0f, 0.0f, 1.2f, 0xff000000},
        {0.0f, 0.0f, 0.0f, -0.1f, 0x00000000},
        {1.2f, 0.0f, 0.0f, 1.0f, 0xffffffff}, // beyond white clamps
        {-0.3f, 0.0f, 0.0f, 1.0f, 0xff000000},
        // Not-a-number anywhere reads as 0 in the channels it reaches: a defined colour.
        {nan, 0.0f, 0.0f, 1.0f, 0xff000000},
        {0.5f, nan, 0.0f, 1.0f, 0xff000000},
        {0.5f, 0.0f, nan, 1.0f, 0xff000000},
        {0.5f, 0.0f, 0.0f, nan, greyArgb(0.5) & 0x00ffffffu},
        {nan, nan, nan, nan, 0x00000000},
    };
    for (const auto& c : cases)
    {
        const auto argb = oklabToColour(c.L, c.a, c.b, c.alpha).getARGB();
        EXPECT_EQ(argb, c.argb) << c.L << " " << c.a << " " << c.b << " " << c.alpha;
    }

    // Far along -a linear red is about -0.7: it comes out as 0 while green and blue stay.
    const auto greenish = oklabToColour(0.6f, -0.6f, 0.0f, 1.0f);
    EXPECT_EQ(greenish.getRed(), 0);
    EXPECT_GT(greenish.getGreen(), 150);
    EXPECT_GT(greenish.getBlue(), 100);
    EXPECT_EQ(greyArgb(0.5), 0xff636363u);
}

TEST(ColourMaths, PublishedOklabValues)
{
    struct Case
    {
        juce::uint32 argb;
        float L, a, b;
        float tolerance;
    };
    // Reference values of the OKLab definition and of CSS Color 4 for the sRGB primaries.
    const Case cases[] = {
        {0xffffffff, 1.0f, 0.0f, 0.0f, 1e-5f},
        {0xff000000, 0.0f, 0.0f, 0.0f, 1e-6f},
        {0xffff0000, 0.627955f, 0.224863f, 0.125846f, 5e-4f},
        {0xff00ff00, 0.866440f, -0.233888f, 0.179498f, 5e-4f},
        {0xff0000ff, 0.452014f, -0.032457f, -0.311528f, 5e-4f},
        {0x006a5ebf, 0.5412f, 0.0406f, -0.1409f, 1e-4f}, // the built-in accent; alpha is ignored
    };
    for (const auto& c : cases)
    {
        const auto lab = toOklab(c.argb);
        EXPECT_NEAR(lab.L, c.L, c.tolerance) << std::hex << c.argb;
        EXPECT_NEAR(lab.a, c.a, c.tolerance) << std::hex << c.argb;
        EXPECT_NEAR(lab.b, c.b, c.tolerance) << std::hex << c.argb;
    }

    const auto accent = toOklab(0xff6a5ebf);
    EXPECT_EQ(oklabToColour(accent.L, accent.a, accent.b, 1.0f).getARGB(), 0xff6a5ebfu);
}

TEST(ColourMaths, RoundTripOverAColourGrid)
{
    int mismatches = 0;
    for (juce::uint32 r = 0; r < 256; r += 15)
        for (juce::uint32 g = 0; g < 256; g += 15)
            for (juce::uint32 b = 0; b < 256; b += 15)
            {
                const auto argb = 0xff000000u | (r << 16) | (g << 8) | b;
                const auto lab = toOklab(argb);
                const auto back = oklabToColour(lab.L, lab.a, lab.b, 1.0f).getARGB();
                if (back != argb)
                {
                    ++mismatches;
                    ADD_FAILURE() << std::hex << argb << " came back as " << back;
                }
            }
    EXPECT_EQ(mismatches, 0);

    for (juce::uint32 v = 0; v < 256; ++v)
    {
        const auto grey = 0xff000000u | (v << 16) | (v << 8) | v;
        const auto lab = toOklab(grey);
        EXPECT_EQ(oklabToColour(lab.L, lab.a, lab.b, 1.0f).getARGB(), grey) << v;
    }
}

// A byte exactly halfway between two integers rounds to the even one, downwards as often as up.
TEST(ColourMaths, ExactHalvesRoundToEven)
{
    int ties = 0;
    for (const int below : {0, 2, 64, 126, 200, 252})
    {
        const float half = static_cast<float>(below) + 0.5f;
        float alpha = half / 255.0f;
        for (int step = 0; step < 8 && alpha * 255.0f != half; ++step)
            alpha = std::nextafter(alpha, alpha * 255.0f < half ? 1.0f : 0.0f);
        if (alpha * 255.0f != half)
            continue;
        ++ties;
        EXPECT_EQ(oklabToColour(0.0f, 0.0f, 0.0f, alpha).getAlpha(), below) << half;
        const float above = static_cast<float>(below) + 1.5f; // an odd integer below: rounds up
        alpha = above / 255.0f;
        for (int step = 0; step < 8 && alpha * 255.0f != above; ++step)
            alpha = std::nextafter(alpha, alpha * 255.0f < above ? 1.0f : 0.0f);
        if (alpha * 255.0f == above)
            EXPECT_EQ(oklabToColour(0.0f, 0.0f, 0.0f, alpha).getAlpha(), below + 2) << above;
    }
    EXPECT_GE(ties, 4);
}
