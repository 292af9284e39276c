/*
 * Pins how limiter settings are formed and what a unit derives from them. A seed and channel
 * become a tolerance through a SplitMix64 chain, parameters plus a channel group become a settings
 * record, and a prepared unit turns that record into control targets. The tests recompute the
 * expected tolerances and gains on their own and read the unit's internal state through
 * UnitInternals. Where settings are applied, the unit is prepared first.
 */
#include "engine/mu/Settings.h"
#include "engine/MuLimiter.h"
#include "engine/mu/Unit.h"

#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{
using brivane::MuLimiter;
using brivane::UnitInternals;
using brivane::mu::Circuit;
using brivane::mu::Settings;
using brivane::mu::Tolerance;

// Compares representation rather than value: 0.0 and -0.0 differ, and any padding bytes in the
// struct would count as well.
bool sameBits(const Tolerance& a, const Tolerance& b)
{
    return std::memcmp(&a, &b, sizeof(Tolerance)) == 0;
}

// SplitMix64's finaliser with its published constants.
uint64_t splitMix64Finaliser(uint64_t z)
{
    // Unsigned multiplication wraps modulo 2^64, which the algorithm depends on. An input of 0
    // comes out as 0, so callers add the increment before mixing.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Validates the local helper first, since the chained draws below use it as their reference. The
// input is the state after one increment from seed 0.
TEST(SettingsTolerance, FinaliserMatchesThePublishedSequence)
{
    // The first output of SplitMix64 seeded with 0.
    EXPECT_EQ(splitMix64Finaliser(0x9e3779b97f4a7c15ull), 0xe220a8397b1dcdafull);
}

TEST(SettingsTolerance, SeedZeroIsNeutralForEveryChannel)
{
    // Channel -1 is included because a seed of 0 has to win over the channel, whatever its value.
    for (int channel : {-1, 0, 1, 7, 15})
    {
        const Tolerance t = Tolerance::fromSeed(0, channel);
        EXPECT_EQ(t.outputOffsetDb, 0.0);
        EXPECT_EQ(t.thresholdOffsetDb, 0.0);
        EXPECT_EQ(t.timingFactor, 1.0);
        EXPECT_EQ(t.transformerFactor, 1.0);
        EXPECT_EQ(t.tubeFactor, 1.0);
    }
}

// The seed and channel 0 chosen so that the initial state is 0: the discarded draw is the
// published first output, and each later draw chains on the previous output.
TEST(SettingsTolerance, DrawsChainOnThePreviousOutput)
{
    // This seed equals what channel 0 mixes in, so the two cancel to a zero state.
    const uint64_t seed = 0x5851f42d4c957f2dull; // (0 + 1) times the channel multiplier
    uint64_t x = 0;
    // The lambda overwrites x with its own output, so the next state is that output plus the
    // increment. Plain SplitMix64 would advance a separate counter instead and give other values
    // from the second draw on.
    auto uniform = [&x]
    {
        x = splitMix64Finaliser(x + 0x9e3779b97f4a7c15ull);
        // Keeps the top 53 bits and divides by 2^53, giving a value from 0 up to but excluding 1
        // that a double holds exactly.
        return static_cast<double>(x >> 11) / 9007199254740992.0;
    };
    uniform();
    EXPECT_EQ(x, 0xe220a8397b1dcdafull);
    double s[5];
    for (double& v : s)
    {
        // Four uniform draws add up to a value from 0 to 4, so starting at -2 centres the result
        // on zero, with values near the middle more likely than the extremes.
        v = -2.0;
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += uniform();
        v += sum;
    }
    const Tolerance t = Tolerance::fromSeed(seed, 0);
    // The order in which draws feed the fields is fixed here; swapping two of them would change
    // the tolerances that an existing seed produces. With s between -2 and 2, offsets stay within
    // 0.25 dB and factors within 0.9 to 1.1.
    EXPECT_DOUBLE_EQ(t.outputOffsetDb, s[0] * 0.125);
    EXPECT_DOUBLE_EQ(t.thresholdOffsetDb, s[1] * 0.125);
    EXPECT_DOUBLE_EQ(t.timingFactor, 1 + s[2] * 0.05);
    EXPECT_DOUBLE_EQ(t.transformerFactor, 1 + s[3] * 0.05);
    EXPECT_DOUBLE_EQ(t.tubeFactor, 1 + s[4] * 0.05);
}

TEST(SettingsTolerance, SpreadIsRepeatableBoundedAndPerChannel)
{
    double largestOffset = 0, largestFactor = 0;
    for (uint64_t seed = 1; seed < 3000; ++seed)
    {
        // Multiplying by an odd constant modulo 2^64 maps different seeds to different values and
        // never gives 0 here, so the neutral seed is not hit.
        const uint64_t s = seed * 0x9e3779b97f4a7c15ull;
        const Tolerance a = Tolerance::fromSeed(s, 0), b = Tolerance::fromSeed(s, 1);
        ASSERT_TRUE(sameBits(a, Tolerance::fromSeed(s, 0)));
        ASSERT_FALSE(sameBits(a, b));
        // Neighbouring seeds must already give different tolerances.
        ASSERT_FALSE(sameBits(a, Tolerance::fromSeed(s + 1, 0)));
        for (const Tolerance& t : {a, b})
        {
            for (double v : {t.outputOffsetDb, t.thresholdOffsetDb})
            {
                ASSERT_LE(std::abs(v), 0.25);
                largestOffset = std::max(largestOffset, std::abs(v));
            }
            for (double v : {t.timingFactor, t.transformerFactor, t.tubeFactor})
            {
                ASSERT_GE(v, 0.9);
                ASSERT_LE(v, 1.1);
                largestFactor = std::max(largestFactor, std::abs(v - 1));
            }
        }
    }
    // A real spread, not a stuck generator.
    EXPECT_GT(largestOffset, 0.15);
    EXPECT_GT(largestFactor, 0.06);
}

TEST(SettingsCircuit, BlockIsFixedAndHoldsTheConstants)
{
    // 1344 bytes are 168 doubles, so the last index checked below, 167, is the final entry.
    static_assert(sizeof(Circuit) == 1344);
    const Circuit c;
    // Reading the block as a flat array ties each sampled constant to its position, so inserting,
    // removing or reordering fields shifts values and fails the test.
    const auto* at = reinterpret_cast<const double*>(&c);
    struct Spot
    {
        int index;
        double value;
    };
    // The first entry names Spot to give the list its element type; the bare pairs then convert to
    // it.
    for (const Spot s : {Spot{0, 9.1279581}, {5, 5.9880628},
                         {20, 1260},         {26, 120.9031},
                         {27, 1331.2466},    {36, -19.9838},
                         {37, -0.065902129}, {42, 680},
                         {43, 96.612632},    {50, 0.00029695016},
                         {57, -6.9679786},   {59, 0.14472593},
                         {63, 58.711098},    {64, 0.0053708126},
                         {68, 0.397},        {74, 1},
                         {75, -19.842},      {91, -3.995},
                         {95, -0.017},       {96, -19.665},
                         {106, 0.005},       {116, 19.976},
                         {117, 86.137296},   {129, 0.078395095},
                         {133, 250},         {137, 2e-06},
                         {144, 149900},      {153, 100000},
                         {160, 100000},      {162, 2e-05},
                         {163, -88},         {164, -96},
                         {166, 0.02},        {167, 1}})
        EXPECT_EQ(at[s.index], s.value) << "index " << s.index;
}

TEST(SettingsRecord, DefaultsAreTheResetUnit)
{
    const Settings s;
    for (const Settings::Side& side : {s.sideA, s.sideB})
    {
        EXPECT_EQ(side.input, -4.0);
        EXPECT_EQ(side.threshold, 0.0);
        EXPECT_EQ(side.time, 1);
        EXPECT_EQ(side.output, 0.0);
        EXPECT_EQ(side.balance, 0.0);
        EXPECT_EQ(side.zero, 0.0);
    }
    EXPECT_TRUE(sameBits(s.toleranceA, Tolerance{}));
    EXPECT_EQ(s.link, 1);
    EXPECT_EQ(s.mains, 0);
    EXPECT_FALSE(s.noise);
}

TEST(SettingsRecord, BuiltFromParametersAndTheGroup)
{
    MuLimiter::Parameters p;
    // The fractional values used here are exact in float, so the doubles in the record can be
    // compared for equality.
    p.inputA = -7.5f;
    p.timeB = 5;
    p.zeroB = -3.25f;
    p.link = 2;
    p.mains = 1;
    p.noise = true;
    p.toleranceSeed = 0x7654321012345678LL;
    const auto seed = static_cast<uint64_t>(p.toleranceSeed);

    // The first two group entries are channel numbers, and each side draws its tolerance from its
    // own channel.
    const Settings pair = MuLimiter::buildSettings(p, {4, 5, false});
    EXPECT_EQ(pair.sideA.input, -7.5);
    EXPECT_EQ(pair.sideB.time, 5);
    EXPECT_EQ(pair.sideB.zero, -3.25);
    // Nothing above sets a threshold, so 5.0 is what untouched parameters yield, unlike the 0.0 of
    // a default Settings record.
    EXPECT_EQ(pair.sideB.threshold, 5.0);
    EXPECT_EQ(pair.link, 2);
    EXPECT_EQ(pair.mains, 1);
    EXPECT_TRUE(pair.noise);
    EXPECT_TRUE(sameBits(pair.toleranceA, Tolerance::fromSeed(seed, 4)));
    EXPECT_TRUE(sameBits(pair.toleranceB, Tolerance::fromSeed(seed, 5)));

    // A second channel of -1 marks a single-channel group: side B copies the tolerance of side A
    // instead of drawing one for channel -1.
    const Settings single = MuLimiter::buildSettings(p, {2, -1, false});
    EXPECT_TRUE(sameBits(single.toleranceA, Tolerance::fromSeed(seed, 2)));
    EXPECT_TRUE(sameBits(single.toleranceB, single.toleranceA));
}

//==============================================================================
// The control targets a unit derives from its settings.
struct TargetCase
{
    const char* what;
    // The initialisers below list input, threshold, time, output, balance and zero, in that order.
    Settings::Side side;
    double inputDb;   // expected input gain, dB
    double outputDb;  // expected output gain, dB (before the tolerance offset)
    double threshold; // expected threshold (before the tolerance factor)
    double zero;      // expected zero voltage
};

TEST(SettingsTargets, ControlsMapThroughTheirTapers)
{
    // NaN controls must fall back to the targets of the default settings, so the last case expects
    // the same numbers as the first.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Circuit k;
    // Input tapers have one entry per dB from -20, so -4 selects entry 16 and -3.5 the midpoint of
    // 16 and 17. Output entries are 2 apart from -20, so 0 selects entry 10 and -19 the midpoint
    // of 0 and 1. Settings outside a table take its end entry. The zero control has no taper and
    // is limited to -12.8 to 6.2.
    const TargetCase cases[] = {
        {"defaults", {-4, 0, 1, 0, 0, 0}, k.inputTaper[16], k.outputTaper[10], k.thresholdTaper[0], 0},
        {"input -20", {-20, 10, 1, 20, 0, 7}, k.inputTaper[0], k.outputTaper[20], 1.0, 6.2},
        {"between entries",
         {-3.5, 4.5, 1, -19, 0, -20},
         (k.inputTaper[16] + k.inputTaper[17]) / 2,
         (k.outputTaper[0] + k.outputTaper[1]) / 2,
         (0.397 + 0.5) / 2,
         -12.8},
        {"beyond the ranges", {3, 12, 1, -25, 0, 6.2}, k.inputTaper[20], k.outputTaper[0], 1.0, 6.2},
        {"not a number",
         {nan, nan, 1, nan, nan, nan},
         k.inputTaper[16],
         k.outputTaper[10],
         k.thresholdTaper[0],
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        brivane::mu::Unit unit;
        unit.prepare(2, 1, 48000.0);
        Settings s;
        s.sideA = c.side;
        s.sideB = c.side;
        // The default link of 1 would make side B follow side A, so it is switched off to test
        // each side by itself.
        s.link = 0;
        // Side A keeps the neutral tolerance and shows the tapers alone, while side B shows them
        // combined with a tolerance.
        s.toleranceB = Tolerance::fromSeed(42, 1);
        unit.applySettings(s);
        for (int side = 0; side < 2; ++side)
        {
            const Tolerance& tol = side == 0 ? s.toleranceA : s.toleranceB;
            EXPECT_NEAR(UnitInternals::controls(unit).inputGainTarget[side], std::pow(10.0, c.inputDb / 20),
                        1e-12);
            EXPECT_NEAR(UnitInternals::controls(unit).outputGainTarget[side],
                        std::pow(10.0, (c.outputDb + tol.outputOffsetDb) / 20), 1e-12);
            // The tolerance offset is in dB while the taper value is linear, so the offset becomes
            // a factor before it is applied.
            EXPECT_NEAR(UnitInternals::controls(unit).thresholdTarget[side],
                        c.threshold * std::pow(10.0, tol.thresholdOffsetDb / 20), 1e-12);
            // The zero voltage carries no tolerance and must match exactly on both sides.
            EXPECT_EQ(UnitInternals::controls(unit).zeroVoltageTarget[side], c.zero);
        }
    }
}

TEST(SettingsTargets, LinkedSideBFollowsSideAWithItsOwnTolerance)
{
    brivane::mu::Unit unit;
    unit.prepare(2, 1, 48000.0);
    Settings s;
    s.sideA = {-10, 7, 3, 6, 0, -1};
    s.sideB = {-2, 1, 1, -6, 0, 2};
    s.toleranceA = Tolerance::fromSeed(9, 0);
    s.toleranceB = Tolerance::fromSeed(9, 1);
    s.link = 1;
    unit.applySettings(s);
    // The sides ask for -10 and -2, yet the targets must be identical: linking takes side A's
    // control, and input gain has no tolerance to separate them.
    EXPECT_EQ(UnitInternals::controls(unit).inputGainTarget[1],
              UnitInternals::controls(unit).inputGainTarget[0]);
    // Side A's -1 wins over the 2 set on side B.
    EXPECT_EQ(UnitInternals::controls(unit).zeroVoltageTarget[1], -1.0);
    // Dividing the two gains cancels the shared output setting and leaves just the difference
    // between the tolerance offsets.
    EXPECT_NEAR(UnitInternals::controls(unit).outputGainTarget[1] /
                    UnitInternals::controls(unit).outputGainTarget[0],
                std::pow(10.0, (s.toleranceB.outputOffsetDb - s.toleranceA.outputOffsetDb) / 20), 1e-12);
}

struct RateCase
{
    double rate;
    int32_t factor;
    int32_t latency;
};

TEST(SettingsTargets, PreparationChoosesFactorLatencyAndHostRateCoefficients)
{
    const Circuit k;
    // 60000 Hz is the highest rate that still runs at factor 4 with 51 samples of latency; one
    // hertz more switches to factor 1 with no latency.
    for (const RateCase c :
         {RateCase{44100, 4, 51}, {48000, 4, 51}, {60000, 4, 51}, {60001, 1, 0}, {96000, 1, 0}})
    {
        SCOPED_TRACE(c.rate);
        brivane::mu::Unit unit;
        unit.prepare(1, 7, c.rate);
        EXPECT_EQ(unit.getFactor(), c.factor);
        EXPECT_EQ(unit.getLatency(), c.latency);
        EXPECT_EQ(unit.channelCount(), 1);
        // At 48 kHz this gives 192 kHz. The smoothing and noise coefficients checked next are tied
        // to the host rate c.rate instead.
        EXPECT_DOUBLE_EQ(UnitInternals::oversampledRate(unit), c.factor * c.rate);
        // The smoothing reaches 1 - 1/e of a step after the smoothing time.
        EXPECT_NEAR(1.0 - std::pow(1.0 - UnitInternals::controls(unit).smoothingCoefficient,
                                   k.smoothingTime * c.rate),
                    1.0 - std::exp(-1.0), 1e-9);
        // The noise low-pass pole corresponds to the noise cutoff.
        EXPECT_NEAR(-std::log(UnitInternals::noise(unit).noiseCoefficient) * c.rate / (2 * std::numbers::pi),
                    k.noiseCutoff, 1e-6);
        // No settings have been applied yet, so noise and hum must still be silent after
        // preparation.
        EXPECT_EQ(UnitInternals::noise(unit).noiseLevel, 0.0);
        EXPECT_EQ(UnitInternals::hum(unit).humAmplitude, 0.0);
        // The second argument of prepare, 7 here, seeds the noise. The other state is the same
        // seed XORed with a constant, so the two start from different values.
        EXPECT_EQ(UnitInternals::noise(unit).noiseState[0], 7u);
        EXPECT_EQ(UnitInternals::noise(unit).noiseState[1], 7u ^ 0x8e9ba8a8u);
    }
}

} // namespace
