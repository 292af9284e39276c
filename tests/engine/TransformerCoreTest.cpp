#include "engine/mu/TransformerCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace brivane::mu
{
namespace
{

class Core : public ::testing::Test
{
protected:
    void SetUp() override
    {
        acquireTables(circuit, shared, tables);
        core.setLaw(tables->curves[Tables::magnetisationCurve]);
        core.setDesign(TransformerCore::design(circuit, period));
        core.setWindingScale(0, windings[0]);
        core.setWindingScale(1, windings[1]);
        core.settle(0, 0.0);
        core.settle(1, 0.0);
    }

    // How far a side's magnetisation lies from its law: M - L((coupling M + H) fieldScale).
    double offLaw(std::size_t n) const
    {
        const double x = (core.coupling * core.magnetisation[n] + core.field[n]) * core.fieldScale;
        return core.magnetisation[n] - TransformerCore::magnetisationLaw(*core.law, x).value;
    }

    const Circuit circuit{};
    const double period = 1.0 / 192000.0;
    const double windings[2] = {circuit.windingScaleBase, circuit.windingScaleBase * 1.07};
    std::shared_ptr<const Tables> shared;
    const Tables* tables = nullptr;
    TransformerCore core;
};

TEST_F(Core, SettleReachesTheFixedPointAtTheGivenCurrent)
{
    for (double current : {0.0, 1e-4, -3e-3, 0.02, -0.5})
    {
        SCOPED_TRACE(current);
        for (int side = 0; side < 2; ++side)
        {
            core.advance(0.01, -0.02); // leave some element state behind
            core.settle(side, current);
            const auto n = (std::size_t)side;
            EXPECT_NEAR(core.magnetizingCurrent[n], current, 1e-15 + 1e-15 * std::abs(current));
            for (const auto& state : core.states)
                EXPECT_EQ(state[n], 0.0);
            EXPECT_NEAR(offLaw(n), 0.0, 1e-15);
        }
    }
}

TEST_F(Core, SmallSignalInverseInductanceIsTheWindingsOwn)
{
    // chi is chosen so that the anhysteretic part gives (1 - c) / g at rest and the elements
    // c / g: the settled core is a linear inductor of g henries.
    for (std::size_t n = 0; n < 2; ++n)
        EXPECT_NEAR(core.inverseInductance[n], 1.0 / windings[n], 1e-9 / windings[n]) << n;

    // Still so after a small flux step inside every element's limit.
    const double smallest = core.thresholds[0];
    core.advance(1e-3 * smallest, 0.0);
    EXPECT_NEAR(core.inverseInductance[0], 1.0 / windings[0], 1e-6 / windings[0]);
    EXPECT_NEAR(core.magnetizingCurrent[0], 1e-3 * smallest / windings[0], 1e-6 * smallest / windings[0]);
}

TEST_F(Core, DesignFollowsTheConstants)
{
    const auto d = TransformerCore::design(circuit, period);
    EXPECT_DOUBLE_EQ(d.fluxScale, 1.0 / circuit.coreSaturation);
    EXPECT_DOUBLE_EQ(d.fieldScale, 1.0 / circuit.coreShape);
    EXPECT_DOUBLE_EQ(d.decay, std::exp(-period / circuit.coreRelaxationTime));
    EXPECT_TRUE(d.relaxationOn);
    double sum = 0;
    for (double w : d.weightShares)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // Limits from base / e^(3 spread) to base * e^(3 spread), times the saturation flux.
    const double base = circuit.coreSaturation * circuit.coreThresholdBase;
    EXPECT_NEAR(d.thresholds.front(), base * std::exp(-3.0 * circuit.coreThresholdSpread), 1e-18);
    EXPECT_NEAR(d.thresholds.back(), base * std::exp(3.0 * circuit.coreThresholdSpread), 1e-15);
    // The last point of the weight law: e^-6.97 of the middle one.
    EXPECT_NEAR(d.weightShares.back() / d.weightShares[(std::size_t)11],
                std::exp(circuit.coreWeightLaw[6]) /
                    std::exp(circuit.coreWeightLaw[2] +
                             (circuit.coreWeightLaw[3] - circuit.coreWeightLaw[2]) * (66.0 / 23.0 - 2.0)),
                1e-12);
}

TEST_F(Core, ZeroFluxKeepsFieldAndMagnetisationButRunsTheElements)
{
    // Push every element past its limit, then let go.
    core.advance(0.3, 0.0);
    const double field = core.field[0], magnetisation = core.magnetisation[0],
                 incremental = core.incremental[0];
    const auto before = core.states;
    core.advance(0.0, 0.0);
    EXPECT_EQ(core.field[0], field);
    EXPECT_EQ(core.magnetisation[0], magnetisation);
    EXPECT_EQ(core.incremental[0], incremental);
    int moved = 0;
    for (std::size_t k = 0; k < before.size(); ++k)
        moved += core.states[k][0] != before[k][0];
    EXPECT_GT(moved, 0);
}

TEST_F(Core, ElementExcessDecaysWithTheRelaxationTime)
{
    const std::size_t k = 5;
    const double limit = core.thresholds[k];
    core.advance(3.0 * limit, 0.0); // element k now holds its limit plus a decayed excess
    const double excess0 = core.states[k][0] - limit;
    ASSERT_GT(excess0, 0.0);
    const int steps = 192; // one millisecond
    for (int i = 0; i < steps; ++i)
        core.advance(0.0, 0.0);
    const double expected = excess0 * std::exp(-steps * period / circuit.coreRelaxationTime);
    EXPECT_NEAR(core.states[k][0] - limit, expected, 1e-12 * limit);
    // The first step already decayed the 2 * limit excess once.
    EXPECT_NEAR(excess0, 2.0 * limit * std::exp(-period / circuit.coreRelaxationTime), 1e-15);
}

TEST_F(Core, AsymptotesHoldBeyondSixty)
{
    const auto& law = *core.law;
    for (double x : {60.5, 100.0, 1e6, -60.5, -100.0, -1e6})
    {
        const auto l = TransformerCore::magnetisationLaw(law, x);
        EXPECT_DOUBLE_EQ(l.value, (x > 0 ? 1.0 : -1.0) - 1.0 / x) << x;
        EXPECT_DOUBLE_EQ(l.slope, 1.0 / (x * x)) << x;
    }
    // Continuous where the table hands over.
    for (double edge : {60.0, -60.0})
    {
        const auto inside = TransformerCore::magnetisationLaw(law, edge);
        const auto outside = TransformerCore::magnetisationLaw(law, edge * (1 + 1e-12));
        EXPECT_NEAR(inside.value, outside.value, 1e-12);
        EXPECT_NEAR(inside.slope, outside.slope, 1e-9);
    }
    // Symmetric and monotone through the table.
    double previous = -2.0;
    for (double x = -70.0; x <= 70.0; x += 0.01)
    {
        const auto l = TransformerCore::magnetisationLaw(law, x);
        EXPECT_GE(l.value, previous);
        EXPECT_NEAR(l.value, -TransformerCore::magnetisationLaw(law, -x).value, 1e-13);
        previous = l.value;
    }
}

TEST_F(Core, StaysFiniteForAnyFluxTheCircuitCanProduce)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12.0, 3.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double a = std::pow(10.0, exponent(random)) * (random() & 1 ? 1 : -1);
        const double b = i % 97 == 0 ? 1e6 : std::pow(10.0, exponent(random)) * (random() & 1 ? 1 : -1);
        core.advance(a, b);
        for (std::size_t n = 0; n < 2; ++n)
            ASSERT_TRUE(std::isfinite(core.magnetizingCurrent[n]) &&
                        std::isfinite(core.inverseInductance[n]) && core.inverseInductance[n] > 0.0)
                << "step " << i;
    }
}

// A tolerance change rescales the winding while audio runs: the magnetising current carries on
// without a jump, and afterwards a flux step moves it by what the new inverse inductance says.
TEST_F(Core, MagnetisingCurrentIsContinuousAcrossAWindingChange)
{
    for (const double factor : {1.1, 0.9})
    {
        SCOPED_TRACE(factor);
        SetUp();
        // Inside every element's limit, also once rescaled: no element relaxes meanwhile.
        const double smallest = core.thresholds[0];
        core.advance(0.3 * smallest, -0.2 * smallest);
        core.advance(0.2 * smallest, 0.1 * smallest);
        const auto before = core.magnetizingCurrent;
        ASSERT_NE(before[0], 0.0);
        ASSERT_NE(before[1], 0.0);
        core.setWindingScale(0, windings[0] * factor);
        core.setWindingScale(1, windings[1] * factor);
        core.advance(0.0, 0.0);
        for (std::size_t n = 0; n < 2; ++n)
        {
            EXPECT_NEAR(core.magnetizingCurrent[n], before[n], 1e-12 * std::abs(before[n])) << n;
            const double current = core.magnetizingCurrent[n], inverse = core.inverseInductance[n];
            const double flux = 1e-3 * smallest;
            core.advance(n == 0 ? flux : 0.0, n == 1 ? flux : 0.0);
            EXPECT_NEAR((core.magnetizingCurrent[n] - current) / flux, inverse, 1e-6 * inverse) << n;
        }
    }
}

// The core's magnetisation is its law's, M = L((coupling M + H) fieldScale), whatever flux
// swings it: a flux that returns to where it started brings the core back to its settled state,
// deep into saturation too, and a winding change leaves it on the law.
TEST_F(Core, MagnetisationStaysOnItsLaw)
{
    constexpr int steps = 1920; // a 100 Hz period at 192 kHz
    for (const double swing : {1e-4, 0.5, 2.0, 8.0})
    {
        SCOPED_TRACE(swing);
        SetUp();
        const double settled[2] = {core.magnetisation[0], core.magnetisation[1]};
        // Whole periods of a sine's flux steps, each half cancelling the other exactly.
        std::vector<double> increments(steps);
        for (int i = 0; i < steps / 2; ++i)
        {
            increments[(size_t)i] = swing / core.fluxScale *
                                    (std::cos(2 * M_PI * (i + 1) / steps) - std::cos(2 * M_PI * i / steps));
            increments[(size_t)(i + steps / 2)] = -increments[(size_t)i];
        }
        double worst = 0.0;
        for (int period = 0; period < 20; ++period)
            for (const double flux : increments)
            {
                core.advance(flux, -flux);
                worst = std::max({worst, std::abs(offLaw(0)), std::abs(offLaw(1))});
            }
        // Within a step it may stray by the step's own error: at most 1 % of saturation.
        EXPECT_LT(worst, 0.01);
        for (std::size_t n = 0; n < 2; ++n)
            EXPECT_NEAR(core.magnetisation[n], settled[n], 1e-9) << n;
    }
    core.setWindingScale(0, windings[0] * 1.1);
    EXPECT_NEAR(offLaw(0), 0.0, 1e-15);
}

TEST(CoreDefaults, AdvanceBeforeAnyDesignIsHarmless)
{
    TransformerCore core;
    core.settle(0, 0.0);
    core.advance(0.1, -0.1);
    EXPECT_TRUE(std::isfinite(core.magnetizingCurrent[0]));
    EXPECT_TRUE(std::isfinite(core.magnetizingCurrent[1]));
}

} // namespace
} // namespace brivane::mu
