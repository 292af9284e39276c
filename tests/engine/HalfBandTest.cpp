#include "engine/mu/HalfBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivane::mu
{
namespace
{

constexpr double pi = std::numbers::pi;

// Kaiser's empirical design relations for a window of shape beta and a filter of the given order.
// His fits are good to about two taps of order and one dB of attenuation, so the band edges are
// taken for two taps fewer and the ripple for one dB less.
struct KaiserBounds
{
    double attenuationDb; // stopband attenuation the window gives
    double ripple;        // the matching peak deviation in either band
    double passEdge;      // band edges, normalised to the filter's own rate
    double stopEdge;
};

KaiserBounds kaiserBounds(double beta, int filterOrder)
{
    const double attenuation = beta / 0.1102 + 8.7;
    const double transition = (attenuation - 7.95) / (2.285 * (filterOrder - 2)) / (2.0 * pi);
    return {attenuation, std::pow(10.0, -(attenuation - 1.0) / 20.0), 0.25 - transition / 2,
            0.25 + transition / 2};
}

// Zero-phase response of the full half-band filter described by its odd taps.
template <size_t n> double response(const std::array<float, n>& taps, int halfLength, double f)
{
    double h = 0.5;
    for (size_t i = 0; i < n; ++i)
        h += taps[i] * std::cos(2.0 * pi * f * (2.0 * (double)i - halfLength));
    return h;
}

struct StageCase
{
    const char* name;
    int halfLength;
    double beta;
};

template <typename Stage> void checkStage(const StageCase& c)
{
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.design();
    const auto& taps = stage.getTaps();
    ASSERT_EQ((int)taps.size(), c.halfLength + 1);

    double sum = 0.0, magnitudeSum = 0.0;
    for (size_t i = 0; i < taps.size(); ++i)
    {
        EXPECT_EQ(taps[i], taps[taps.size() - 1 - i]) << "tap " << i;
        sum += taps[i];
        magnitudeSum += std::abs(taps[i]);
    }
    // Each stored tap is a rounded share of exactly 0.5.
    EXPECT_NEAR(sum, 0.5, magnitudeSum * std::ldexp(1.0, -24));

    const auto bounds = kaiserBounds(c.beta, 2 * c.halfLength);
    const double roundingBound = magnitudeSum * std::ldexp(1.0, -24);
    double passDeviation = 0.0, stopGain = 0.0;
    constexpr int points = 4000;
    for (int k = 0; k <= points; ++k)
    {
        const double fp = bounds.passEdge * k / points;
        const double fs = bounds.stopEdge + (0.5 - bounds.stopEdge) * k / points;
        passDeviation = std::max(passDeviation, std::abs(response(taps, c.halfLength, fp) - 1.0));
        stopGain = std::max(stopGain, std::abs(response(taps, c.halfLength, fs)));
    }
    const double rippleDb = 20.0 * std::log10(1.0 + passDeviation);
    const double rejectionDb = -20.0 * std::log10(stopGain);
    std::printf("[ figures  ] %s: passband ripple %.3g dB up to %.4f fs, image rejection %.1f dB from %.4f fs"
                " (Kaiser: %.1f dB)\n",
                c.name, rippleDb, bounds.passEdge, rejectionDb, bounds.stopEdge, bounds.attenuationDb);
    EXPECT_LE(passDeviation, bounds.ripple + roundingBound);
    EXPECT_LE(stopGain, bounds.ripple + roundingBound);
    EXPECT_NEAR(response(taps, c.halfLength, 0.0), 1.0, roundingBound);
    EXPECT_NEAR(response(taps, c.halfLength, 0.25), 0.5, roundingBound);
}

TEST(HalfBandDesign, TapsAreSymmetricSumToHalfAndMeetTheKaiserBounds)
{
    checkStage<HalfBandLong>({"long stage", 45, 10.0});
    checkStage<HalfBandShort>({"short stage", 11, 9.0});
}

TEST(HalfBandDesign, BesselSeriesMatchesTheLibrary)
{
    for (double z : {0.0, 0.5, 3.0, 9.0, 10.0})
        EXPECT_NEAR(besselI0(z), std::cyl_bessel_i(0.0, z), 1e-14 * std::cyl_bessel_i(0.0, z)) << z;
}

// One side's 4x round trip exactly as the unit runs it, with the circuit replaced by a wire.
struct Chain
{
    HalfBandLong upLong, downLong;
    HalfBandShort upShort, downShort;
    double pendingHalfRate = 0.0;

    Chain()
    {
        upLong.design();
        downLong.design();
        upShort.design();
        downShort.design();
    }

    double process(double x)
    {
        const auto half = upLong.upsample(x);
        const auto first = upShort.upsample(half.u0);
        const auto second = upShort.upsample(half.u1);
        const double d1 = downShort.downsample(first.y0, first.y1);
        const double d2 = downShort.downsample(second.y0, second.y1);
        const double out = downLong.downsample(pendingHalfRate, d1);
        pendingHalfRate = d2;
        return out;
    }
};

TEST(HalfBandChain, ImpulseComesOutFiftyOneHostSamplesLaterAndSymmetric)
{
    Chain chain;
    std::vector<double> out(160);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = chain.process(n == 0 ? 1.0 : 0.0);

    const auto peak = std::max_element(out.begin(), out.end(),
                                       [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - out.begin(), 51);
    // A linear-phase chain with a whole-sample delay is symmetric about that delay.
    for (int k = 1; k <= 51; ++k)
        EXPECT_NEAR(out[(size_t)(51 - k)], out[(size_t)(51 + k)], 1e-6) << k;
    for (size_t n = 103; n < out.size(); ++n)
        EXPECT_EQ(out[n], 0.0) << n;
}

TEST(HalfBandChain, DcGainIsOne)
{
    Chain chain;
    double out = 0.0;
    for (int n = 0; n < 200; ++n)
        out = chain.process(0.75);
    EXPECT_NEAR(out, 0.75, 0.75 * 1e-6);
}

TEST(HalfBandChain, PassesAKilohertzSineWithTinyError)
{
    Chain chain;
    constexpr double rate = 48000.0, frequency = 1000.0;
    double worst = 0.0;
    for (int n = 0; n < 4800; ++n)
    {
        const double out = chain.process(std::sin(2.0 * pi * frequency * n / rate));
        if (n >= 200)
            worst = std::max(worst, std::abs(out - std::sin(2.0 * pi * frequency * (n - 51) / rate)));
    }
    std::printf("[ figures  ] 1 kHz at 48 kHz through up and down: largest error %.3g\n", worst);
    EXPECT_LT(worst, 1e-5);
}

TEST(HalfBandChain, ResetClearsHistoryButKeepsTaps)
{
    Chain chain;
    for (int n = 0; n < 50; ++n)
        chain.process(1.0);
    const auto taps = chain.upLong.getTaps();
    chain.upLong.reset();
    chain.upShort.reset();
    chain.downShort.reset();
    chain.downLong.reset();
    chain.pendingHalfRate = 0.0;
    EXPECT_EQ(chain.upLong.getTaps(), taps);
    for (int n = 0; n < 40; ++n)
        EXPECT_EQ(chain.process(0.0), 0.0);
}

TEST(HalfBandLongStage, ImpulseReachesTheCentreBranchAfterTwentyTwoSamples)
{
    HalfBandLong stage;
    stage.design();
    for (int n = 0; n < 30; ++n)
    {
        const auto out = stage.upsample(n == 0 ? 1.0 : 0.0);
        EXPECT_EQ(out.u1, n == 22 ? 1.0f : 0.0f) << n;
    }
}

} // namespace
} // namespace brivane::mu
