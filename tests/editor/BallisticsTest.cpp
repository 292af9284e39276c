#include "editor/NeedleBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace brivane::needle;

double dB(double v)
{
    return 20.0 * std::log10(v);
}
} // namespace

// One table of ticks: the share of the distance to the target that one tick covers, against
// the exponential 1 - e^(-t / 65 ms).
TEST(Ballistics, TickCoversTheExponentialShare)
{
    const struct
    {
        double seconds;
        double share;
    } cases[] = {
        {0.065, 1.0 - std::exp(-1.0)}, {1.0 / 30.0, 0.401}, {0.0, 0.0}, {0.65, 1.0 - std::exp(-10.0)}};
    for (const auto& c : cases)
    {
        const float from = 0.2f, to = 0.8f;
        const float moved = (step(from, to, keepFactor(c.seconds)) - from) / (to - from);
        EXPECT_NEAR(moved, c.share, 1.0e-3) << c.seconds << " s";
    }
    EXPECT_NEAR((step(0.0f, 1.0f, keepFactor(0.065)) - 0.0f), 0.632, 1.0e-3);
}

TEST(Ballistics, TargetsOnTheAmplitudeScale)
{
    const struct
    {
        const char* what;
        float target;
        double expectedDb; // on the scale, where 0 dB full scale is +3 on the dial
    } cases[] = {
        {"no reduction holds the 0 mark", reductionTarget(0.0f), -3.0},
        {"20 dB of reduction", reductionTarget(20.0f), -23.0},
        {"30 dB is clamped to 20", reductionTarget(30.0f), -23.0},
        {"negative reduction is none", reductionTarget(-5.0f), -3.0},
        {"-18 dBFS reads 0", levelTarget(0.12589254f), -3.0},
        {"full scale", levelTarget(1.0f), 15.0},
        {"silence", levelTarget(0.0f), -45.0},
        {"-60 dBFS equals silence", levelTarget(0.001f), -45.0},
        {"below -60 dBFS", levelTarget(1.0e-6f), -45.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(dB(c.target), c.expectedDb, 1.0e-4) << c.what;
    EXPECT_EQ(reductionTarget(30.0f), reductionTarget(20.0f));
    EXPECT_EQ(levelTarget(0.0f), levelTarget(std::pow(10.0f, -60.0f / 20.0f)));
    EXPECT_NEAR(reductionTarget(0.0f), zeroMark, 1.0e-7);
}

// A reading that is not finite must not stick: it is no signal, so the needle still heads for
// its rest mark and stays finite.
TEST(Ballistics, NonFiniteReadingsAreNoSignal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float reading : {nan, inf, -inf})
    {
        EXPECT_EQ(reductionTarget(reading), reductionTarget(0.0f));
        EXPECT_EQ(levelTarget(reading), levelTarget(0.0f));
        float needle = 0.9f;
        for (int i = 0; i < 300; ++i)
            needle = step(needle, levelTarget(reading), keepFactor(1.0 / 30.0));
        EXPECT_NEAR(dB(needle), -45.0, 1.0e-2);
    }
    EXPECT_EQ(keepFactor(std::numeric_limits<double>::quiet_NaN()), 1.0f);
    EXPECT_EQ(keepFactor(-1.0), 1.0f);
}

// Targets above full scale are held at 1.
TEST(Ballistics, NeedleNeverPassesFullScale)
{
    float needle = 0.5f;
    for (int i = 0; i < 200; ++i)
        needle = step(needle, levelTarget(100.0f), keepFactor(1.0 / 30.0));
    EXPECT_LE(needle, 1.0f);
    EXPECT_NEAR(needle, 1.0f, 1.0e-5);
}
