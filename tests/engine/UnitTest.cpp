#include "engine/mu/Unit.h"
#include "engine/MuLimiter.h"
#include "support/EngineInternals.h"
#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace brivane::mu
{
namespace
{

Settings settingsWith(int link, int timeA, int timeB, uint64_t seed = 0)
{
    Settings s;
    s.sideA.time = timeA;
    s.sideB.time = timeB;
    s.toleranceA = Tolerance::fromSeed(seed, 0);
    s.toleranceB = Tolerance::fromSeed(seed, 1);
    s.link = link;
    return s;
}

struct UnitFixture : testing::Test
{
    Unit unit;
    void prepare(int channels, double rate, const Settings& s)
    {
        UnitInternals::settings(unit) = s;
        unit.prepare(channels, 0x1234567u, rate);
    }
};

//==============================================================================
TEST_F(UnitFixture, TimingNetworksFollowEachSidesPositionAndTolerance)
{
    const Circuit k;
    struct Case
    {
        int timeA, timeB, indexA, indexB;
    };
    prepare(2, 48000.0, settingsWith(0, 1, 1, 0xfeedULL));
    for (const Case c : {Case{1, 6, 0, 5}, {0, 9, 0, 5}, {-3, 4, 0, 3}, {5, 2, 4, 1}})
    {
        unit.applySettings(settingsWith(0, c.timeA, c.timeB, 0xfeedULL));
        EXPECT_EQ(UnitInternals::timeIndex(unit)[0], c.indexA);
        EXPECT_EQ(UnitInternals::timeIndex(unit)[1], c.indexB);
        const double T = 1.0 / (4 * 48000.0);
        for (int s = 0; s < 2; ++s)
        {
            const int p = s == 0 ? c.indexA : c.indexB;
            const double tf = s == 0 ? unit.getSettings().toleranceA.timingFactor
                                     : unit.getSettings().toleranceB.timingFactor;
            // The side's own components; how they release is the side chain's own test.
            const TimingNetwork& n = UnitInternals::timing(unit)[static_cast<size_t>(s)];
            EXPECT_DOUBLE_EQ(n.c, k.mainCapacitance[p] * tf);
            EXPECT_DOUBLE_EQ(n.gMain, 1.0 / k.mainResistance[p]);
            EXPECT_EQ(n.branch1, k.branch1Resistance[p] > 0);
            EXPECT_EQ(n.branch2, k.branch2Resistance[p] > 0);
            if (n.branch1)
                EXPECT_DOUBLE_EQ(n.k1, T / 2 / (k.branch1Capacitance * tf));
        }
    }
    EXPECT_NE(UnitInternals::timingFactor(unit)[0],
              UnitInternals::timingFactor(unit)[1]); // each side has its own spread
}

// Linking merges the two charges into side A's combined network and starts the bias fade;
// unlinking hands both sides the merged charge again.
TEST_F(UnitFixture, LinkingMergesAndUnlinkingSplitsTheSideChains)
{
    const Circuit k;
    prepare(2, 48000.0, settingsWith(0, 4, 1));
    ASSERT_FALSE(UnitInternals::wasLinked(unit));
    UnitInternals::sideChain(unit)[0].controlVoltage = 10.0;
    UnitInternals::sideChain(unit)[1].controlVoltage = 2.0;
    UnitInternals::sideChain(unit)[0].iNet = -1e-5;
    UnitInternals::sideChain(unit)[1].iNet = -2e-5;

    unit.applySettings(settingsWith(1, 4, 1));
    const double cA = k.mainCapacitance[3], cB = k.mainCapacitance[3]; // linked: B follows A's time
    const double merged = (cA * 10.0 + cB * 2.0) / (cA + cB);
    EXPECT_DOUBLE_EQ(UnitInternals::sideChain(unit)[0].controlVoltage, merged);
    EXPECT_DOUBLE_EQ(UnitInternals::sideChain(unit)[0].iNet, -3e-5);
    EXPECT_EQ(UnitInternals::linkFadeCountdown(unit), 4 * 40);
    EXPECT_DOUBLE_EQ(UnitInternals::linkFadeDifference(unit)[0], 10.0 - merged);
    EXPECT_DOUBLE_EQ(UnitInternals::linkFadeDifference(unit)[1], 2.0 - merged);
    // Side A's network now holds both sides' parts in parallel.
    EXPECT_DOUBLE_EQ(UnitInternals::timing(unit)[0].c, 2 * cA);
    EXPECT_DOUBLE_EQ(UnitInternals::timing(unit)[0].gMain, 2.0 / k.mainResistance[3]);

    unit.applySettings(settingsWith(1, 4, 1)); // no transition: nothing moves
    EXPECT_DOUBLE_EQ(UnitInternals::sideChain(unit)[0].controlVoltage, merged);
    EXPECT_EQ(UnitInternals::linkFadeCountdown(unit), 4 * 40);

    unit.applySettings(settingsWith(0, 4, 1));
    EXPECT_DOUBLE_EQ(UnitInternals::sideChain(unit)[1].controlVoltage, merged);
    EXPECT_DOUBLE_EQ(UnitInternals::sideChain(unit)[0].iNet + UnitInternals::sideChain(unit)[1].iNet, -3e-5);
    EXPECT_DOUBLE_EQ(UnitInternals::timing(unit)[0].c, k.mainCapacitance[3]);
}

TEST_F(UnitFixture, AOneChannelUnitNeverLinks)
{
    prepare(1, 48000.0, settingsWith(0, 1, 1));
    UnitInternals::sideChain(unit)[0].controlVoltage = 3.0;
    unit.applySettings(settingsWith(1, 1, 1));
    EXPECT_FALSE(UnitInternals::wasLinked(unit));
    EXPECT_EQ(UnitInternals::sideChain(unit)[0].controlVoltage, 3.0);
    EXPECT_EQ(UnitInternals::linkFadeCountdown(unit), 0);
}

// After reset the round trip starts from empty histories: the same input gives the output of a
// freshly prepared unit, bit for bit, and the side chains are discharged.
TEST_F(UnitFixture, ResetEmptiesTheRoundTripAndDischargesTheSideChains)
{
    for (const int channels : {1, 2})
    {
        prepare(channels, 44100.0, settingsWith(0, 2, 2));
        auto run = [](Unit& u)
        {
            std::vector<double> out;
            for (int n = 0; n < 200; ++n)
            {
                const auto y = u.oversampledSample(n == 3 ? 0.75 : 0.0, n == 5 ? -0.5 : 0.0);
                out.push_back(y[0]);
                out.push_back(y[1]);
            }
            return out;
        };
        const auto fresh = run(unit);
        for (int n = 0; n < 37; ++n)
            unit.oversampledSample(0.9, -0.9);
        UnitInternals::sideChain(unit)[0].controlVoltage = UnitInternals::sideChain(unit)[1].controlVoltage =
            5.0;
        UnitInternals::linkFadeCountdown(unit) = 7;
        unit.reset();
        EXPECT_EQ(UnitInternals::sideChain(unit)[0].controlVoltage, 0.0);
        EXPECT_EQ(UnitInternals::sideChain(unit)[1].controlVoltage, 0.0);
        EXPECT_EQ(UnitInternals::linkFadeCountdown(unit), 0);
        EXPECT_EQ(UnitInternals::oversampler(unit).pendingHalfRate[0], 0.0);
        EXPECT_EQ(run(unit), fresh) << channels << " channels";
        if (channels == 1)
            for (size_t i = 1; i < fresh.size(); i += 2)
                ASSERT_EQ(fresh[i], 0.0); // side B of a one-channel unit stays silent
    }
}

TEST_F(UnitFixture, PreparingAcquiresTheSharedTables)
{
    // Before it is prepared a unit reads default tables: settings apply, the meter reads 0.
    unit.applySettings(settingsWith(1, 3, 3));
    EXPECT_EQ(unit.meterGainReduction(0), 0.0f);
    EXPECT_EQ(UnitInternals::sharedTables(unit), nullptr);

    prepare(2, 48000.0, settingsWith(1, 2, 2));
    ASSERT_NE(UnitInternals::tables(unit), nullptr);
    EXPECT_EQ(UnitInternals::tables(unit), UnitInternals::sharedTables(unit).get());
    Unit other;
    other.prepare(1, 0, 96000.0);
    EXPECT_EQ(UnitInternals::tables(other),
              UnitInternals::tables(unit)); // one set for every unit with these constants
}

//==============================================================================
// Zero-phase response of a half-band filter from its odd taps; f is normalised to the stage's rate.
template <size_t n> double halfBandResponse(const std::array<float, n>& taps, double f)
{
    const int halfLength = static_cast<int>(n) - 1;
    double h = 0.5;
    for (size_t i = 0; i < n; ++i)
        h += taps[i] * std::cos(2.0 * std::numbers::pi * f * (2.0 * static_cast<double>(i) - halfLength));
    return h;
}

// Gain of the 4x round trip at a host frequency: each stage filters once going up and once going
// down, and the up-samplers' gain of 2 makes up for the inserted zeros.
double roundTripGain(double frequency, double rate)
{
    HalfBandLong first;
    HalfBandShort second;
    first.design();
    second.design();
    const double h1 = halfBandResponse(first.getTaps(), frequency / (2.0 * rate));
    const double h2 = halfBandResponse(second.getTaps(), frequency / (4.0 * rate));
    return h1 * h1 * h2 * h2;
}

// Up through both stages and straight down again: a linear-phase filter delayed by the unit's
// latency of 51 host samples whose passband gain follows the designed taps.
TEST_F(UnitFixture, RoundTripIsTheLatencyAndTheDesignedPassband)
{
    struct Tone
    {
        double frequency, amplitudeA, amplitudeB;
    };
    const Tone tones[] = {{440.0, 0.3, -0.1}, {3000.0, 0.2, 0.25}, {15000.0, 0.05, -0.2}};
    for (const double rate : {44100.0, 48000.0, 60000.0})
    {
        SCOPED_TRACE(rate);
        prepare(2, rate, settingsWith(0, 1, 1));
        ASSERT_EQ(unit.getLatency(), 51);
        auto signal = [&](int n, int side, bool filtered)
        {
            double v = 0;
            for (const Tone& t : tones)
                v += (side == 1 ? t.amplitudeB : t.amplitudeA) *
                     (filtered ? roundTripGain(t.frequency, rate) : 1.0) *
                     std::sin(2.0 * std::numbers::pi * t.frequency * n / rate);
            return v;
        };
        // The round trip's impulse response spans twice the latency.
        constexpr int settle = 2 * Unit::oversampledLatency + 2;
        for (int n = 0; n < 600; ++n)
            for (int side = 0; side < 2; ++side)
            {
                const double x = static_cast<float>(signal(n, side, false)); // host samples are floats
                const double y = UnitInternals::oversampler(unit).downsample(
                    side, UnitInternals::oversampler(unit).upsample(side, x));
                // Float taps and histories leave a few 1e-7; the alias images lie some 90 dB down.
                if (n >= settle)
                    ASSERT_NEAR(y, signal(n - Unit::oversampledLatency, side, true), 2e-6)
                        << "side " << side << ", sample " << n;
            }
    }
}

// The first host sample after a reset meets empty histories and no pending half-rate sample: an
// impulse comes back as the filters' impulse response, centred on the latency.
TEST_F(UnitFixture, AnImpulseComesBackCentredOnTheLatency)
{
    prepare(1, 48000.0, settingsWith(0, 1, 1));
    std::vector<double> response;
    double sum = 0;
    for (int n = 0; n < 2 * Unit::oversampledLatency + 10; ++n)
    {
        response.push_back(UnitInternals::oversampler(unit).downsample(
            0, UnitInternals::oversampler(unit).upsample(0, n == 0 ? 1.0 : 0.0)));
        sum += response.back();
    }
    const auto peak = std::max_element(response.begin(), response.end(),
                                       [](double a, double b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - response.begin(), Unit::oversampledLatency);
    EXPECT_NEAR(sum, 1.0, 1e-5); // unity gain at 0 Hz
    for (int n = 0; n < 10; ++n)
        EXPECT_LT(std::abs(response[static_cast<size_t>(n)]), 1e-4) << n; // nothing before the span
}

//==============================================================================
// The meters read the tables' gain-reduction law at the side's control voltage; a linked pair
// shows side A's voltage on both sides.
// An empty run changes nothing: the next run comes out as from a unit that never saw it (the
// block form once took its pending half-rate sample from before its buffer).
TEST(UnitBlocks, AnEmptyRunLeavesTheUnitAsItWas)
{
    Unit touched, untouched;
    for (Unit* u : {&touched, &untouched})
    {
        u->prepare(2, 0x1234567u, 48000.0);
        u->restAtTargets();
    }
    std::vector<double> in(64), outA(64), outB(64), refA(64), refB(64);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = 0.5 * std::sin(0.3 * (double)n);
    touched.oversampledBlock(in.data(), in.data(), 64, outA.data(), outB.data());
    untouched.oversampledBlock(in.data(), in.data(), 64, refA.data(), refB.data());
    const std::array<double, 2> pending = UnitInternals::oversampler(touched).pendingHalfRate;
    touched.oversampledBlock(in.data(), in.data(), 0, outA.data(), outB.data());
    EXPECT_EQ(UnitInternals::oversampler(touched).pendingHalfRate, pending);
    touched.oversampledBlock(in.data(), in.data(), 64, outA.data(), outB.data());
    untouched.oversampledBlock(in.data(), in.data(), 64, refA.data(), refB.data());
    EXPECT_EQ(outA, refA);
    EXPECT_EQ(outB, refB);
}

TEST(UnitMeters, GainReductionReadsTheMeterLawAtTheControlVoltage)
{
    struct Case
    {
        int link;
        double voltageA, voltageB;
    };
    for (const Case c : {Case{0, 12.0, 30.0}, {1, 12.0, 30.0}, {0, -4.0, 6.0}, {2, 20.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << "link " << c.link);
        MuLimiter engine;
        engine.prepare(juce::AudioChannelSet::stereo(), 48000.0);
        MuLimiter::Parameters p;
        p.link = c.link;
        std::vector<float> a(64), b(64);
        float* channels[] = {a.data(), b.data()};
        engine.process(channels, 2, 64, p); // the first block resets the unit
        engine.takeReadings();

        mu::Unit& unit = brivane::EngineInternals::units(engine)[0];
        UnitInternals::sideChain(unit)[0].controlVoltage = c.voltageA;
        UnitInternals::sideChain(unit)[1].controlVoltage = c.voltageB;
        engine.process(channels, 2, 64, p); // one sub-block: the reading is taken after it
        const auto r = engine.takeReadings();
        const Tables& t = *UnitInternals::tables(unit);
        const auto law = [&t](double v)
        { return static_cast<float>(t.curves[Tables::meterCurve].value(std::max(v, 0.0))); };
        // Silence lets a positive voltage only decay a little over the sub-block (a negative one
        // draws current through the rectifier).
        const double vA = UnitInternals::sideChain(unit)[0].controlVoltage,
                     vB = UnitInternals::sideChain(unit)[1].controlVoltage;
        if (c.voltageA > 0)
            EXPECT_NEAR(vA, c.voltageA, 0.05 * c.voltageA);
        const float gA = law(vA);
        const float gB = law(c.link == 1 ? vA : vB);
        EXPECT_EQ(r.gainReductionA, gA);
        EXPECT_EQ(r.gainReductionB, gB);
        EXPECT_EQ(r.gainReduction, std::max(gA, gB));
        EXPECT_GT(r.gainReduction, 0.0f);
    }
}

//==============================================================================
// Magnitude at f of the unit's one-pole high-pass: y = s + g x, s = p y - g x.
double highPassGain(const Unit::HighPass& hp, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    return std::abs(hp.gain * (1.0 - z1) / (1.0 - hp.pole * z1));
}

// Response at f of a resonance filter's taps and poles.
std::complex<double> resonanceResponse(const ResonanceCoefficients& c, double f, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    std::complex<double> numerator = 0, power = 1;
    for (const double b : c.b)
    {
        numerator += b * power;
        power *= z1;
    }
    return numerator / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

// What the circuit constants and a side's tolerance make of the unit: each high-pass is 3 dB down
// at the corner its components set (a larger transformer lowers the input and the first
// side-chain corner), both resonance filters follow their analog second-order laws through the
// audio band, the larger transformer's winding has the proportionally lower inverse inductance,
// and the two tubes of a side and the two halves of the winding differ as the constants say.
TEST(UnitDesign, FiltersTubesAndWindingFollowTheConstantsAndTheTolerance)
{
    const Circuit k;
    Unit neutral;
    UnitInternals::settings(neutral) = settingsWith(0, 1, 1);
    neutral.prepare(2, 0x1234567u, 48000.0);
    for (const uint64_t seed : {0ULL, 0x5eedULL, 0xfeedULL})
        for (const double rate : {44100.0, 96000.0})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " at " << rate);
            Unit unit;
            UnitInternals::settings(unit) = settingsWith(0, 1, 1, seed);
            unit.prepare(2, 0x1234567u, rate);
            const double fo = UnitInternals::oversampledRate(unit);
            for (size_t s = 0; s < 2; ++s)
            {
                SCOPED_TRACE(testing::Message() << "side " << s);
                const Tolerance& tol = s == 0 ? unit.getSettings().toleranceA : unit.getSettings().toleranceB;
                const double l = tol.transformerFactor;
                const double input = k.dividerR1 * k.dividerR2 / (k.dividerR1 + k.dividerR2) /
                                     (2.0 * std::numbers::pi * k.couplingInductance * l);
                const double corner = 1.0 / std::sqrt(2.0); // met to 1.5e-13
                EXPECT_NEAR(highPassGain(UnitInternals::inputHighPass(unit)[s], input, fo), corner, 1e-12);
                EXPECT_NEAR(highPassGain(UnitInternals::sideChainHighPass1(unit)[s],
                                         UnitInternals::tables(unit)->pairB[1] / l, fo),
                            corner, 1e-12);
                EXPECT_NEAR(highPassGain(UnitInternals::sideChainHighPass2(unit)[s], k.sideChainCorner2, fo),
                            corner, 1e-12);
                EXPECT_NEAR(highPassGain(UnitInternals::sideChainHighPass3(unit)[s], k.sideChainCorner3, fo),
                            corner, 1e-12);

                const double m = (tol.tubeFactor - 1.0) / 2.0 + k.tubeMismatch;
                EXPECT_NEAR(UnitInternals::tubeCurrentScales(unit)[s][0] /
                                UnitInternals::tubeCurrentScales(unit)[s][1],
                            (2.0 + m) / (2.0 - m), 1e-15);
                EXPECT_NEAR(UnitInternals::tubeCurrentScales(unit)[s][0] +
                                UnitInternals::tubeCurrentScales(unit)[s][1],
                            2.0 * k.tubeScale, 1e-14);

                // The winding at rest, against an untoleranced one at its own rest: the tubes' other
                // rest currents leave at most 1.4e-3.
                EXPECT_NEAR(UnitInternals::core(unit).inverseInductance[s] * l /
                                UnitInternals::core(neutral).inverseInductance[s],
                            1.0, 3e-3);
            }
            EXPECT_DOUBLE_EQ(UnitInternals::asymmetry(unit)[0], 1.0 + k.windingAsymmetry);
            EXPECT_DOUBLE_EQ(UnitInternals::asymmetry(unit)[1], 1.0 - k.windingAsymmetry);

            struct Resonance
            {
                const ResonanceFilter& filter;
                double frequency, quality;
            };
            for (const Resonance r :
                 {Resonance{UnitInternals::resonance1(unit), k.resonance1Frequency, k.resonance1Quality},
                  Resonance{UnitInternals::resonance2(unit), k.resonance2Frequency, k.resonance2Quality}})
                for (const double f : {1000.0, 5000.0, 10000.0, 20000.0})
                {
                    const double x = f / r.frequency;
                    const std::complex<double> analog =
                        1.0 / std::complex<double>(1.0 - x * x, x / r.quality);
                    EXPECT_LT(std::abs(resonanceResponse(r.filter.getCoefficients(), f, fo) / analog - 1.0),
                              0.02) // the designs fit to 9.3e-3, unoversampled at 96 kHz
                        << r.frequency << " Hz resonance at " << f << " Hz";
                }
        }
}

// The second resonance lies in the output path: against a twin whose second resonance passes
// everything, a small tone (no reduction, so the circuit before it is the same in both) comes out
// changed by that filter's response at the tone's frequency.
TEST(UnitDesign, TheSecondResonanceShapesTheOutput)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(testing::Message() << "at " << rate);
        Unit shaped, passing;
        for (Unit* u : {&shaped, &passing})
        {
            UnitInternals::settings(*u) = settingsWith(0, 1, 1);
            u->prepare(2, 0x1234567u, rate);
            u->restAtTargets();
        }
        UnitInternals::resonance2(passing).setCoefficients({});

        const double f = 20000.0;
        const int length = 12000, window = 2400; // the window holds whole periods at both rates
        const auto amplitude = [&](Unit& u)
        {
            std::vector<float> a(length), b(length);
            for (int n = 0; n < length; ++n)
                a[(size_t)n] = b[(size_t)n] = (float)(0.01 * std::sin(2.0 * std::numbers::pi * f * n / rate));
            for (int at = 0; at < length; at += Unit::maxOversampledBlock)
                u.process(a.data() + at, b.data() + at, std::min(Unit::maxOversampledBlock, length - at));
            std::complex<double> sum = 0;
            for (int n = length - window; n < length; ++n)
                sum += (double)a[(size_t)n] * std::polar(1.0, -2.0 * std::numbers::pi * f * n / rate);
            return 2.0 * std::abs(sum) / window;
        };
        const double expected = std::abs(resonanceResponse(
            UnitInternals::resonance2(shaped).getCoefficients(), f, UnitInternals::oversampledRate(shaped)));
        EXPECT_LT(expected, 0.95); // what the test must see: about 8 % at 20 kHz
        EXPECT_NEAR(amplitude(shaped) / amplitude(passing), expected, 1e-4); // agrees to 1e-6
    }
}

//==============================================================================
// Linking hands side A the merged control voltage at once, but the grid bias of each side moves
// from its own voltage to the merged one along a straight ramp of 40 host samples. For a small
// step the circuit is linear, so against a unit that stays unlinked, the ramped response is the
// response to an immediate step averaged over the ramp's length.
TEST(UnitLinkFade, EachSidesBiasRampsToTheMergedVoltageOver40HostSamples)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        Unit base;
        UnitInternals::settings(base) = settingsWith(0, 4, 4);
        base.prepare(2, 0x1234567u, rate);
        // Position 4 has no branches and releases with 1.76 s: the voltages hardly move meanwhile.
        const double voltages[2] = {1.05, 0.95};
        for (size_t s = 0; s < 2; ++s)
        {
            SideChainState& c = UnitInternals::sideChain(base)[s];
            c.controlVoltage = voltages[s];
            c.iNet = -voltages[s] / base.getSettings().circuit.mainResistance[3];
        }
        const auto silence = [](Unit& u, int steps)
        {
            std::vector<std::array<double, 4>> currents;
            for (int n = 0; n < steps; ++n)
            {
                u.step(0.0, 0.0);
                currents.push_back({UnitInternals::tubes(u)[0].x1, UnitInternals::tubes(u)[0].x2,
                                    UnitInternals::tubes(u)[1].x1, UnitInternals::tubes(u)[1].x2});
            }
            return currents;
        };
        silence(base, 4000); // the bias has left its rest value: let the circuit settle on it

        Unit stays = base, stepped = base, ramped = base;
        stepped.applySettings(settingsWith(1, 4, 4));
        UnitInternals::linkFadeCountdown(stepped) = 0; // the bias steps at once
        ramped.applySettings(settingsWith(1, 4, 4));
        ASSERT_DOUBLE_EQ(UnitInternals::sideChain(ramped)[0].controlVoltage,
                         0.5 * (UnitInternals::sideChain(base)[0].controlVoltage +
                                UnitInternals::sideChain(base)[1].controlVoltage));

        const int length = base.getFactor() * 40;
        const auto own = silence(stays, 3 * length), step = silence(stepped, 3 * length),
                   ramp = silence(ramped, 3 * length);
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(testing::Message() << "side " << i / 2 << ", tube " << i % 2 + 1);
            std::vector<double> stepResponse;
            double largest = 0, worst = 0;
            for (size_t n = 0; n < own.size(); ++n)
            {
                stepResponse.push_back(own[n][i] - step[n][i]);
                largest = std::max(largest, std::abs(stepResponse.back()));
                double averaged = 0;
                for (int j = 1; j <= length; ++j)
                    averaged += static_cast<int>(n) - j >= 0 ? stepResponse[n - static_cast<size_t>(j)] : 0.0;
                averaged /= length;
                worst = std::max(worst, std::abs(own[n][i] - ramp[n][i] - averaged));
            }
            ASSERT_GT(largest, 0.0);
            EXPECT_LT(worst, 1e-3 * largest); // the circuit's own curvature leaves 2.6e-4
        }
    }
}

} // namespace
} // namespace brivane::mu
