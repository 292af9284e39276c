#include "engine/mu/Unit.h"

#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivane::mu
{
namespace
{

// A unit driven at its own (oversampled) rate, straight into the circuit step.
struct CircuitRig
{
    Unit unit;

    CircuitRig(double rate, const Settings& s, int channels = 2)
    {
        UnitInternals::settings(unit) = s;
        unit.prepare(channels, 0x1234567u, rate);
    }

    double rate() const { return UnitInternals::oversampledRate(unit); }

    // Runs n steps of a generator g(step) -> (a, b); keeps the side outputs.
    template <typename G> std::vector<std::array<double, 2>> run(int n, G&& g)
    {
        std::vector<std::array<double, 2>> out;
        out.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            if (i % unit.getFactor() == 0)
                unit.smoothControls();
            const std::array<double, 2> x = g(i);
            const auto y = unit.step(x[0], x[1]);
            out.push_back({y[0] * UnitInternals::controls(unit).outputGain[0],
                           y[1] * UnitInternals::controls(unit).outputGain[1]});
        }
        return out;
    }

    std::vector<std::array<double, 2>> silence(int n)
    {
        return run(n, [](int) { return std::array<double, 2>{0.0, 0.0}; });
    }
};

Settings sides(double input, double threshold, int time, int link = 0, double zero = 0, uint64_t seed = 0)
{
    Settings s;
    s.sideA = {input, threshold, time, 0.0, 0.0, zero};
    s.sideB = s.sideA;
    s.toleranceA = Tolerance::fromSeed(seed, 0);
    s.toleranceB = Tolerance::fromSeed(seed, 1);
    s.link = link;
    return s;
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// RMS over the second half of a run, side s.
double rmsOfLastHalf(const std::vector<std::array<double, 2>>& y, int side)
{
    double sum = 0;
    const size_t from = y.size() / 2;
    for (size_t i = from; i < y.size(); ++i)
        sum += y[i][static_cast<size_t>(side)] * y[i][static_cast<size_t>(side)];
    return std::sqrt(sum / static_cast<double>(y.size() - from));
}

//==============================================================================
struct RestCase
{
    double rate;
    double zero;
    uint64_t seed;
};

// With noise and hum off a silent input stays silent: the rest offsets balance every equation.
TEST(CircuitRest, SilenceStaysBelowMinus140Dbfs)
{
    for (const RestCase c : {RestCase{44100, 0, 0},
                             {48000, -12.8, 0x1234abcdULL},
                             {60000, 6.2, 7},
                             {60001, 0, 99},
                             {96000, 3.0, 0},
                             {192000, -6.0, 0xfeedULL}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, zero " << c.zero << ", seed " << c.seed);
        CircuitRig rig(c.rate, sides(0.0, 10.0, 1, 0, c.zero, c.seed));
        const auto x1 = UnitInternals::tubes(rig.unit)[0].x1, x2 = UnitInternals::tubes(rig.unit)[1].x2;
        double largest = 0;
        for (const auto& y : rig.silence(20000))
            largest = std::max({largest, std::abs(y[0]), std::abs(y[1])});
        EXPECT_LT(largest, 2e-14); // rounding only: at most 4.1e-15 in these cases
        EXPECT_NEAR(UnitInternals::tubes(rig.unit)[0].x1, x1, 1e-9 * x1);
        EXPECT_NEAR(UnitInternals::tubes(rig.unit)[1].x2, x2, 1e-9 * x2);
        EXPECT_LT(std::abs(UnitInternals::sideChain(rig.unit)[0].controlVoltage), 1e-9);
    }
}

TEST(CircuitRest, TheFirstStepAfterResetFindsTheRestSolution)
{
    CircuitRig rig(48000, sides(-4.0, 5.0, 2, 1, -2.0, 42));
    for (int side = 0; side < 2; ++side)
    {
        const TubeState& ts = UnitInternals::tubes(rig.unit)[static_cast<size_t>(side)];
        double x1 = 0, x2 = 0;
        rig.unit.solveOperatingPoint(
            side, &x1, &x2, UnitInternals::controls(rig.unit).split[static_cast<size_t>(side)],
            rig.unit.getSettings().circuit.biasVoltage +
                UnitInternals::controls(rig.unit).zeroVoltage[static_cast<size_t>(side)]);
        EXPECT_EQ(ts.x1, x1);
        EXPECT_EQ(ts.x2, x2);
        EXPECT_EQ(UnitInternals::sideChain(rig.unit)[static_cast<size_t>(side)].controlVoltage, 0.0);
    }
    const double crossSum = UnitInternals::tubes(rig.unit)[0].crossSum;
    rig.silence(1);
    for (const TubeState& ts : UnitInternals::tubes(rig.unit))
    {
        EXPECT_NEAR(ts.windingVoltage, 0.0, 1e-9);
        EXPECT_NEAR(ts.crossCurrent, 0.0, 1e-12);
    }
    EXPECT_NEAR(UnitInternals::tubes(rig.unit)[0].crossSum, crossSum, 1e-9);
}

//==============================================================================
// The DC solution satisfies the circuit: each tube's current is its law at the grid and plate
// voltages the supply, the shared resistance, the plate resistance and the cathode network leave.
TEST(CircuitOperatingPoint, CurrentsSolveTheDcCircuitAndTheSplitBalancesThem)
{
    for (const uint64_t seed : {0ULL, 1ULL, 0xabcdef12345ULL, 77ULL})
        for (const double zero : {-12.8, -6.0, 0.0, 6.2})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", zero " << zero);
            CircuitRig rig(48000, sides(0.0, 0.0, 1, 0, zero, seed));
            const Unit& u = rig.unit;
            const Circuit& k = u.getSettings().circuit;
            for (int side = 0; side < 2; ++side)
            {
                const auto i = static_cast<size_t>(side);
                const double s = UnitInternals::balancedSplit(u)[i];
                EXPECT_GT(s, 0.2);
                EXPECT_LT(s, 0.8);
                double x1 = 0, x2 = 0;
                const double bias = k.biasVoltage + zero;
                u.solveOperatingPoint(side, &x1, &x2, s, bias);
                EXPECT_NEAR(x1, x2, 1e-9 * x1); // the balanced split
                EXPECT_GT(x1, 0.0);

                const double h = k.cathodeResistance + k.balanceResistance * s * (1 - s);
                const double c1 = h * x1 + s * k.splitVoltage, c2 = h * x2 + (1 - s) * k.splitVoltage;
                const double supply = k.supplyVoltage - k.commonResistance * (x1 + x2);
                const auto tp = UnitInternals::tables(u)->evaluateTubes(
                    k.tubePlateConstant, bias - c1 + UnitInternals::gridOffsets(u)[i][0],
                    bias - c2 + UnitInternals::gridOffsets(u)[i][1], supply - k.plateResistance1 * x1 - c1,
                    supply - k.plateResistance2 * x2 - c2);
                EXPECT_NEAR(x1, UnitInternals::tubeCurrentScales(u)[i][0] * tp.currents[0], 1e-12);
                EXPECT_NEAR(x2, UnitInternals::tubeCurrentScales(u)[i][1] * tp.currents[1], 1e-12);
            }
        }
}

// Settings applied again repeat no cached work: the operating point is solved only when the zero
// voltage or the tolerance changes.
TEST(CircuitOperatingPoint, IsSolvedAgainOnlyWhenItsInputsChange)
{
    CircuitRig rig(48000, sides(0.0, 0.0, 1, 0, 0.0, 5));
    const double balanced = UnitInternals::balancedSplit(rig.unit)[0];
    UnitInternals::balancedSplit(rig.unit) = {0.3, 0.3}; // a mark the solver would overwrite
    Settings s = sides(-6.0, 7.0, 3, 0, 0.0, 5);
    rig.unit.applySettings(s);
    EXPECT_EQ(UnitInternals::balancedSplit(rig.unit)[0], 0.3);
    s.sideA.zero = s.sideB.zero = -1.0;
    rig.unit.applySettings(s);
    EXPECT_NE(UnitInternals::balancedSplit(rig.unit)[0], 0.3);
    EXPECT_NE(UnitInternals::balancedSplit(rig.unit)[0], balanced); // a new bias, a new balance
    const double moved = UnitInternals::balancedSplit(rig.unit)[1];
    UnitInternals::balancedSplit(rig.unit)[1] = 0.3;
    s = sides(-6.0, 7.0, 3, 0, -1.0, 6); // another seed: new tolerances
    rig.unit.applySettings(s);
    EXPECT_NE(UnitInternals::balancedSplit(rig.unit)[1], 0.3);
    EXPECT_NE(UnitInternals::balancedSplit(rig.unit)[1], moved);
}

// The balance control trims the two tubes of a side apart: centred they draw the same rest
// current, turned either way one draws more than the other, in proportion to the control, and
// beyond its ends it does no more.
TEST(CircuitOperatingPoint, BalanceTrimsTheTubesRestCurrentsApart)
{
    struct Rest
    {
        double split, difference;
    };
    auto rest = [](double balance)
    {
        Settings s = sides(0.0, 0.0, 1, 0, 0.0, 0xabcULL);
        s.sideA.balance = balance;
        CircuitRig rig(48000, s);
        const TubeState& ts = UnitInternals::tubes(rig.unit)[0];
        return Rest{UnitInternals::controls(rig.unit).split[0], (ts.x1 - ts.x2) / (ts.x1 + ts.x2)};
    };
    const Rest centre = rest(0.0);
    EXPECT_NEAR(centre.difference, 0.0, 1e-9);
    const double perUnit = rest(1.0).split - centre.split;
    double previous = -2.0;
    for (const double balance : {-10.0, -6.0, -2.0, 0.0, 3.0, 7.0, 10.0})
    {
        SCOPED_TRACE(balance);
        const Rest r = rest(balance);
        EXPECT_GT(r.difference, previous);
        EXPECT_EQ(r.difference > 0, balance > 0);
        previous = r.difference;
        // The split cannot leave 0 .. 1: with this tolerance +10 reaches the end.
        EXPECT_NEAR(r.split, std::clamp(centre.split + balance * perUnit, 0.0, 1.0), 1e-12);
    }
    EXPECT_EQ(rest(50.0).split, rest(10.0).split);
    EXPECT_EQ(rest(-50.0).split, rest(-10.0).split);
}

//==============================================================================
struct Level
{
    double threshold;
    double dbfs;
};

// A 1 kHz sine through the circuit at 48 kHz: the gain at rest is close to unity, and gain
// reduction grows with the threshold and with the level.
TEST(CircuitGain, RestGainIsNearUnityAndReductionGrowsWithThresholdAndLevel)
{
    const double thresholds[] = {0.0, 5.0, 10.0};
    const double levels[] = {-20.0, -10.0, 0.0};
    double reduction[3][3];
    double restGain = 0;
    for (int t = 0; t < 3; ++t)
        for (int l = 0; l < 3; ++l)
        {
            CircuitRig rig(48000, sides(0.0, thresholds[t], 1));
            const double amplitude = std::pow(10.0, levels[l] / 20.0);
            const double w = 2.0 * std::numbers::pi * 1000.0 / rig.rate();
            const auto y = rig.run(static_cast<int>(0.3 * rig.rate()),
                                   [&](int n) {
                                       return std::array<double, 2>{amplitude * std::sin(w * n), 0.0};
                                   });
            const double gain = decibels(rmsOfLastHalf(y, 0) / (amplitude / std::numbers::sqrt2));
            for (const auto& v : y)
                ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
            if (t == 0 && l == 0)
                restGain = gain;
            reduction[t][l] = restGain - gain;
            SCOPED_TRACE(testing::Message() << "threshold " << thresholds[t] << ", " << levels[l] << " dBFS");
            // The meter law reads the measured reduction from the control voltage (within 0.07 dB
            // from 1.8 to 15 dB of reduction).
            if (reduction[t][l] > 1.0)
                EXPECT_NEAR(rig.unit.meterGainReduction(0), reduction[t][l], 0.15);
        }
    EXPECT_NEAR(restGain, 0.0, 0.02); // -0.006 dB
    EXPECT_LT(reduction[0][2], 0.3);  // threshold 0 leaves a full-scale sine nearly alone: 0.16 dB
    for (int t = 0; t < 3; ++t)
        for (int l = 0; l < 3; ++l)
        {
            if (t > 0)
                EXPECT_GE(reduction[t][l], reduction[t - 1][l] - 0.05) << t << " " << l;
            if (l > 0)
                EXPECT_GE(reduction[t][l], reduction[t][l - 1] - 0.05) << t << " " << l;
        }
    EXPECT_GT(reduction[2][2], 5.0);
}

//==============================================================================
// After a burst the side chain's network releases through its own resistance: for positions 1
// to 4 the control voltage decays with R C, C carrying the side's timing tolerance.
TEST(CircuitTiming, ReleaseAfterABurstFollowsTheSidesRcNetwork)
{
    const Circuit k;
    for (int time = 1; time <= 4; ++time)
    {
        SCOPED_TRACE(time);
        CircuitRig rig(48000, sides(0.0, 10.0, time, 0, 0.0, 0xc0ffeeULL), 1);
        const double w = 2.0 * std::numbers::pi * 1000.0 / rig.rate();
        rig.run(static_cast<int>(0.1 * rig.rate()),
                [w](int n) {
                    return std::array<double, 2>{std::sin(w * n), 0.0};
                });
        rig.silence(static_cast<int>(0.1 * rig.rate())); // the side chain's filters ring out
        const double u1 = UnitInternals::sideChain(rig.unit)[0].controlVoltage;
        rig.silence(static_cast<int>(0.2 * rig.rate()));
        const double u2 = UnitInternals::sideChain(rig.unit)[0].controlVoltage;
        ASSERT_GT(u2, 0.1);
        const double rc = k.mainResistance[time - 1] * k.mainCapacitance[time - 1] *
                          rig.unit.getSettings().toleranceA.timingFactor;
        EXPECT_NEAR(0.2 / std::log(u1 / u2), rc, 1e-3 * rc);
    }
}

//==============================================================================
// Inputs a thousand times full scale keep the circuit finite and bounded, and it returns to rest.
TEST(CircuitOverload, StaysBoundedAndRecovers)
{
    struct Case
    {
        double rate;
        int link;
    };
    for (const Case c : {Case{48000, 0}, {48000, 1}, {96000, 2}, {96000, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, link " << c.link);
        CircuitRig rig(c.rate, sides(0.0, 10.0, 1, c.link));
        const double x1 = UnitInternals::tubes(rig.unit)[0].x1;
        const int loud = static_cast<int>(0.05 * rig.rate());
        const auto y = rig.run(loud,
                               [](int n)
                               {
                                   const double v = (n / 7) % 2 == 0 ? 1000.0 : -1000.0;
                                   return std::array<double, 2>{v, -v};
                               });
        double largest = 0;
        for (const auto& v : y)
        {
            ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
            largest = std::max({largest, std::abs(v[0]), std::abs(v[1])});
        }
        EXPECT_LT(largest, 100.0);
        // Position 1 releases with 0.1 s; grid current may have charged the network far up.
        const auto tail = rig.silence(static_cast<int>(2.0 * rig.rate()));
        double after = 0;
        for (size_t i = tail.size() - 1000; i < tail.size(); ++i)
            after = std::max({after, std::abs(tail[i][0]), std::abs(tail[i][1])});
        EXPECT_LT(after, 1e-6);
        EXPECT_NEAR(UnitInternals::tubes(rig.unit)[0].x1, x1, 1e-4 * x1);
    }
}

//==============================================================================
TEST(CircuitGrid, ConductionStartsJustAboveItsThreshold)
{
    CircuitRig rig(48000, sides(0.0, 0.0, 1));
    const Tables& t = *UnitInternals::tables(rig.unit);
    const double threshold = t.pairC[0];
    const auto at = conductingGrid(t, threshold);
    EXPECT_EQ(at.value, threshold);
    EXPECT_EQ(at.slope, 1.0);
    const double above = std::nextafter(threshold, 0.0);
    const auto curve = t.curves[Tables::conductionCurve].valueAndSlope(above);
    EXPECT_EQ(conductingGrid(t, above).value, curve.value);
    EXPECT_NEAR(curve.value, threshold, 1e-9); // the curve joins the raw voltage smoothly
    EXPECT_NEAR(curve.slope, 1.0, 1e-3);
    EXPECT_LT(conductingGrid(t, threshold + 5.0).value, threshold + 5.0); // conduction holds the grid back
}

//==============================================================================
// Driven hard, the grids conduct and their current charges the side chain's network on its own:
// with the side-chain amplifier silenced (a threshold of exactly 0 gives it no input), a loud
// tone still builds a control voltage, a tone too quiet to reach conduction builds none.
TEST(CircuitGrid, GridCurrentChargesTheSideChain)
{
    auto voltageAfter = [](double amplitude)
    {
        CircuitRig rig(48000, sides(0.0, 0.0, 1), 1);
        UnitInternals::controls(rig.unit).thresholdTarget =
            UnitInternals::controls(rig.unit).threshold = {0.0, 0.0};
        const double w = 2.0 * std::numbers::pi * 1000.0 / rig.rate();
        rig.run(static_cast<int>(0.05 * rig.rate()),
                [&](int n) {
                    return std::array<double, 2>{amplitude * std::sin(w * n), 0.0};
                });
        return UnitInternals::sideChain(rig.unit)[0].controlVoltage;
    };
    EXPECT_EQ(voltageAfter(0.1), 0.0);
    EXPECT_GT(voltageAfter(3.0), 0.5);
}

// The side-chain amplifier swings no further than its clip: driven thirty times past full scale
// (its law saturates, the grids barely conduct) the network charges to about 245 V, below the
// clip's 250 V; without the clip it would pass 400 V.
TEST(CircuitSideChain, ControlVoltageStaysBelowTheAmplifiersClip)
{
    const Circuit k;
    CircuitRig rig(48000, sides(0.0, 10.0, 1), 1);
    const double w = 2.0 * std::numbers::pi * 100.0 / rig.rate();
    double largest = 0;
    for (int block = 0; block < 10; ++block)
    {
        rig.run(static_cast<int>(0.05 * rig.rate()),
                [&](int n) {
                    return std::array<double, 2>{30.0 * std::sin(w * n), 0.0};
                });
        largest = std::max(largest, UnitInternals::sideChain(rig.unit)[0].controlVoltage);
    }
    EXPECT_GT(largest, 0.9 * k.sideChainClip);
    EXPECT_LT(largest, k.sideChainClip);
}

// A control voltage below zero lowers no grid: the circuit runs exactly as with none.
TEST(CircuitSideChain, ANegativeControlVoltageBiasesNothing)
{
    auto output = [](double voltage)
    {
        CircuitRig rig(48000, sides(0.0, 0.0, 4));
        // No drive: at rest the network stays at 0.
        UnitInternals::controls(rig.unit).thresholdTarget =
            UnitInternals::controls(rig.unit).threshold = {0.0, 0.0};
        for (SideChainState& s : UnitInternals::sideChain(rig.unit))
        {
            s.controlVoltage = s.vc1 = s.vc2 = voltage;
            s.iNet = -voltage / rig.unit.getSettings().circuit.mainResistance[3];
        }
        const double w = 2.0 * std::numbers::pi * 1000.0 / rig.rate();
        return rig.run(4000,
                       [w](int n) {
                           return std::array<double, 2>{0.3 * std::sin(w * n), -0.2 * std::sin(w * n)};
                       });
    };
    const auto rest = output(0.0);
    EXPECT_EQ(output(-3.0), rest);
    EXPECT_NE(output(0.5), rest);
}

//==============================================================================
TEST(CircuitSides, AOneChannelUnitNeverFeedsSideB)
{
    CircuitRig rig(48000, sides(0.0, 10.0, 1, 0), 1);
    const TubeState restB = UnitInternals::tubes(rig.unit)[1];
    const double fieldB = UnitInternals::core(rig.unit).field[1];
    const auto y = rig.run(5000, [](int n) { return std::array<double, 2>{0.8 * std::sin(0.01 * n), 0.5}; });
    for (const auto& v : y)
        ASSERT_EQ(v[1], 0.0);
    EXPECT_EQ(UnitInternals::tubes(rig.unit)[1].x1, restB.x1);
    EXPECT_EQ(UnitInternals::tubes(rig.unit)[1].windingVoltage, restB.windingVoltage);
    EXPECT_EQ(UnitInternals::core(rig.unit).field[1], fieldB);
    EXPECT_GT(UnitInternals::sideChain(rig.unit)[0].controlVoltage, 0.1);
    EXPECT_EQ(UnitInternals::sideChain(rig.unit)[1].controlVoltage, 0.0);
}

// Linked, side A's side chain hears both drives and sets both sides' bias: a loud side B alone
// reduces the gain of a quiet side A.
TEST(CircuitSides, LinkedSidesShareSideAsControlVoltage)
{
    auto quietGain = [](int link)
    {
        CircuitRig rig(48000, sides(0.0, 10.0, 1, link));
        const double w = 2.0 * std::numbers::pi * 1000.0 / rig.rate();
        const auto y = rig.run(static_cast<int>(0.2 * rig.rate()),
                               [w](int n) {
                                   return std::array<double, 2>{0.01 * std::sin(w * n), std::sin(w * n)};
                               });
        if (link == 1)
        {
            EXPECT_EQ(UnitInternals::sideChain(rig.unit)[1].controlVoltage, 0.0);
            EXPECT_GT(UnitInternals::sideChain(rig.unit)[0].controlVoltage, 1.0);
        }
        else
        {
            EXPECT_GT(UnitInternals::sideChain(rig.unit)[1].controlVoltage,
                      10.0 * UnitInternals::sideChain(rig.unit)[0].controlVoltage);
        }
        return decibels(rmsOfLastHalf(y, 0));
    };
    EXPECT_LT(quietGain(1), quietGain(0) - 2.0);
}

} // namespace
} // namespace brivane::mu
