#include "engine/MuLimiter.h"

#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

// The whole limiter against the behaviour a variable-mu limiter is calibrated to: a 1 kHz sine at
// 48 kHz through an engine prepared the way the processor prepares it, seed 0 (no component
// spread), input and output gain at 0 dB, measured once the side chain has settled.
namespace brivane
{
namespace
{

constexpr double rate = 48000.0;

struct Measurement
{
    double gainDb;      // fundamental out over in
    double meterDb;     // the gain-reduction reading over the last 0.1 s
    double distortion;  // everything but the fundamental over the fundamental (RMS)
    double outputLevel; // dBFS of the output's fundamental (peak)
};

Measurement measure(double threshold, double dbfs, double frequency = 1000.0, double seconds = 0.5)
{
    MuLimiter engine;
    engine.prepare(juce::AudioChannelSet::mono(), rate);

    MuLimiter::Parameters p;
    p.inputA = 0;
    p.outputA = 0;
    p.thresholdA = static_cast<float>(threshold);
    p.timeA = 1; // the fastest release settles within the run
    p.link = 0;

    const int length = static_cast<int>(seconds * rate);
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    std::vector<float> x(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
        x[static_cast<size_t>(n)] = static_cast<float>(amplitude * std::sin(w * n));

    constexpr int block = 480;
    const int window = static_cast<int>(0.1 * rate); // whole periods of every tone used here
    Measurement m{};
    for (int offset = 0; offset < length; offset += block)
    {
        float* channels[] = {x.data() + offset};
        engine.process(channels, 1, std::min(block, length - offset), p);
        const float reading = engine.takeReadings().gainReductionA;
        if (offset >= length - window)
            m.meterDb = std::max(m.meterDb, static_cast<double>(reading));
    }

    double s = 0, c = 0, energy = 0;
    for (int n = length - window; n < length; ++n)
    {
        const double y = x[static_cast<size_t>(n)];
        s += y * std::sin(w * n);
        c += y * std::cos(w * n);
        energy += y * y;
    }
    const double peak = 2.0 * std::hypot(s, c) / window;
    const double fundamental = peak * peak / 2.0;
    m.gainDb = 20.0 * std::log10(peak / amplitude);
    m.outputLevel = 20.0 * std::log10(peak);
    m.distortion = std::sqrt(std::max(0.0, energy / window - fundamental) / fundamental);
    return m;
}

// Small-signal gain at rest: far below any threshold's onset.
double restGainDb()
{
    static const double gain = measure(0.0, -40.0).gainDb;
    return gain;
}

//==============================================================================
// Input 0 dB, output 0 dB and threshold 0: unity gain, and a full-scale sine passes with
// hardly any reduction.
TEST(CalibrationRest, UnityGainAndThresholdZeroLeavesFullScaleAlone)
{
    EXPECT_NEAR(restGainDb(), 0.0, 0.5);
    for (const double dbfs : {-20.0, -10.0, -6.0, 0.0})
        EXPECT_LT(restGainDb() - measure(0.0, dbfs).gainDb, 0.5) << dbfs << " dBFS";
}

// At rest the response is flat within 1 dB from 30 Hz to 15 kHz.
TEST(CalibrationRest, ResponseIsFlatFrom30HzTo15kHz)
{
    for (const double f : {30.0, 50.0, 100.0, 5000.0, 10000.0, 15000.0})
        EXPECT_NEAR(measure(0.0, -40.0, f).gainDb, restGainDb(), 1.0) << f << " Hz";
}

// Harmonic distortion stays low without reduction and rises once the tubes are biased down.
TEST(CalibrationRest, DistortionIsLowAtRestAndRisesWithReduction)
{
    const Measurement rest = measure(0.0, -6.0), limiting = measure(10.0, -6.0);
    EXPECT_LT(rest.distortion, 0.01);
    EXPECT_GT(restGainDb() - limiting.gainDb, 6.0);
    EXPECT_GT(limiting.distortion, rest.distortion);
}

// Both tubes draw the same current at a split well inside its range, for any component spread
// and zero setting: the balance control keeps room on both sides.
TEST(CalibrationOperatingPoint, BalancedSplitStaysInsideItsRange)
{
    for (const double zero : {-12.8, -6.0, 0.0, 6.2})
        for (uint64_t seed = 0; seed < 64; ++seed)
        {
            mu::Unit unit;
            UnitInternals::settings(unit).sideA.zero = UnitInternals::settings(unit).sideB.zero = zero;
            UnitInternals::settings(unit).toleranceA = mu::Tolerance::fromSeed(seed, 0);
            UnitInternals::settings(unit).toleranceB = mu::Tolerance::fromSeed(seed, 1);
            unit.prepare(2, MuLimiter::groupSeedBase(0), rate);
            for (const double split : UnitInternals::balancedSplit(unit))
            {
                EXPECT_GT(split, 0.2) << "zero " << zero << ", seed " << seed;
                EXPECT_LT(split, 0.8) << "zero " << zero << ", seed " << seed;
            }
        }
}

//==============================================================================
// The static curve over the threshold range and input levels from -40 to +10 dBFS, measured once
// for the tests below.
class CalibrationCurve : public testing::Test
{
protected:
    static constexpr std::array<double, 5> thresholds{0.0, 2.5, 5.0, 7.5, 10.0};
    static constexpr int levelCount = 11;
    static double level(int l) { return -40.0 + 5.0 * l; }

    struct Point
    {
        double reductionDb, outputDb, meterDb;
    };
    using Curve = std::array<Point, levelCount>;
    static std::array<Curve, thresholds.size()>& curves()
    {
        static std::array<Curve, thresholds.size()> table = []
        {
            std::array<Curve, thresholds.size()> t{};
            for (size_t i = 0; i < thresholds.size(); ++i)
                for (int l = 0; l < levelCount; ++l)
                {
                    const Measurement m = measure(thresholds[i], level(l));
                    t[i][static_cast<size_t>(l)] = {restGainDb() - m.gainDb, m.outputLevel, m.meterDb};
                }
            return t;
        }();
        return table;
    }

    // Output level at which the reduction first reaches `db`, interpolated between levels.
    static double outputAtReduction(const Curve& c, double db)
    {
        for (size_t l = 1; l < c.size(); ++l)
            if (c[l].reductionDb >= db && c[l - 1].reductionDb < db)
            {
                const double f = (db - c[l - 1].reductionDb) / (c[l].reductionDb - c[l - 1].reductionDb);
                return c[l - 1].outputDb + f * (c[l].outputDb - c[l - 1].outputDb);
            }
        return INFINITY;
    }

    void SetUp() override { ASSERT_NEAR(restGainDb(), 0.0, 0.5); }
};

TEST_F(CalibrationCurve, OutputNeverFallsAsTheInputRises)
{
    for (size_t i = 0; i < thresholds.size(); ++i)
        for (size_t l = 1; l < levelCount; ++l)
            EXPECT_GT(curves()[i][l].outputDb, curves()[i][l - 1].outputDb)
                << "threshold " << thresholds[i] << ", " << level(static_cast<int>(l)) << " dBFS";
}

// Reduction grows with the threshold and with the level (within measuring noise).
TEST_F(CalibrationCurve, ReductionGrowsWithThresholdAndLevel)
{
    for (size_t i = 0; i < thresholds.size(); ++i)
        for (size_t l = 0; l < levelCount; ++l)
        {
            SCOPED_TRACE(testing::Message()
                         << "threshold " << thresholds[i] << ", " << level(static_cast<int>(l)) << " dBFS");
            if (i > 0)
                EXPECT_GE(curves()[i][l].reductionDb, curves()[i - 1][l].reductionDb - 0.05);
            if (l > 0)
                EXPECT_GE(curves()[i][l].reductionDb, curves()[i][l - 1].reductionDb - 0.05);
        }
}

// At full threshold limiting sets in for an output around -30 dBFS (1 dB of reduction within
// 5 dB of it), and every threshold step moves the onset.
TEST_F(CalibrationCurve, OnsetIsNearMinus30DbfsAtFullThresholdAndFollowsTheThreshold)
{
    EXPECT_NEAR(outputAtReduction(curves().back(), 1.0), -30.0, 5.0);
    for (size_t i = 1; i < thresholds.size(); ++i)
        EXPECT_LT(outputAtReduction(curves()[i], 1.0), outputAtReduction(curves()[i - 1], 1.0))
            << "threshold " << thresholds[i];
}

// A soft knee: the ratio (input change over output change between neighbouring levels) grows
// with the reduction and is at least 3:1 beyond 10 dB; 20 dB of reduction are available.
TEST_F(CalibrationCurve, RatioGrowsWithReductionToAtLeast3To1Beyond10Db)
{
    for (size_t i = 0; i < thresholds.size(); ++i)
    {
        const Curve& c = curves()[i];
        double previousRatio = 1.0;
        for (size_t l = 1; l < levelCount; ++l)
        {
            SCOPED_TRACE(testing::Message()
                         << "threshold " << thresholds[i] << ", " << level(static_cast<int>(l)) << " dBFS");
            const double ratio = 5.0 / (c[l].outputDb - c[l - 1].outputDb);
            if (c[l - 1].reductionDb > 1.0)
                EXPECT_GE(ratio, previousRatio - 0.1);
            if (c[l - 1].reductionDb > 10.0)
                EXPECT_GE(ratio, 3.0);
            previousRatio = ratio;
        }
    }
    EXPECT_GE(curves().back().back().reductionDb, 20.0);
}

// The gain-reduction reading (the small-signal law at the control voltage) agrees with the
// measured reduction up to 20 dB for inputs up to 5 dB over full scale. Further up the grids
// swing by some 40 V, and the large-signal gain departs from the small-signal one.
TEST_F(CalibrationCurve, MeterReadsTheMeasuredReduction)
{
    for (size_t i = 0; i < thresholds.size(); ++i)
        for (size_t l = 0; l < levelCount; ++l)
        {
            const Point& p = curves()[i][l];
            if (p.reductionDb <= 20.0 && level(static_cast<int>(l)) <= 5.0)
                EXPECT_NEAR(p.meterDb, p.reductionDb, 1.0)
                    << "threshold " << thresholds[i] << ", " << level(static_cast<int>(l)) << " dBFS";
        }
}

} // namespace
} // namespace brivane
