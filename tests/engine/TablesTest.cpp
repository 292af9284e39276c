/*
 * Checks the cubic curve lookup, the tube, meter and grid laws, and the cache that shares finished
 * tables. A hand-made curve gives exact numbers for the lookup; default tables and tables built
 * from a Circuit are then probed for continuity, monotony, known limits and slopes that agree with
 * finite differences. The fixture gets its tables through acquireTables, which hands out an owning
 * pointer and a plain one to the same object. The cache is shared with the fixture, so the cache
 * tests make fresh keys and do not count on finding it empty.
 */
#include "engine/mu/Tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace brivane::mu
{
namespace
{

// Two hand-made segments over [0, 2]: y = 1 + 2t + 3t^2 + 4t^3, then y = 10 - t + 0.5 t^3.
Tables::Curve handMadeCurve()
{
    Tables::Curve c;
    // Four coefficients per segment, constant term first. Both segments meet at 10 (1 + 2 + 3 +
    // 4), but the slope jumps there from 20 to -1.
    c.coefficients = {1, 2, 3, 4, 10, -1, 0, 0.5};
    c.rangeA = 0;
    c.rangeB = 2;
    // A lookup sits at x * scale + offset, counted in segments: the whole part picks the segment
    // and the fraction is t, so 1.5 means segment 1 at t = 0.5.
    c.scale = 1;
    c.offset = 0;
    c.segments = 2;
    return c;
}

TEST(TablesCurve, LookUpClampsBelowAboveAndNotANumber)
{
    const auto c = handMadeCurve();
    EXPECT_EQ(c.value(-5.0), 1.0);
    EXPECT_EQ(c.value(-std::numeric_limits<double>::infinity()), 1.0);
    // Not-a-number fails every ordered comparison, so the clamp has to send it to the lower end on
    // purpose; it then reads the first segment at t = 0, value 1 and slope 2.
    EXPECT_EQ(c.value(std::nan("")), 1.0);
    EXPECT_EQ(c.valueAndSlope(std::nan("")).slope, 2.0);

    const double t = 1.0 - 1e-9; // the last segment at a fraction just under 1
    const double top = ((0.5 * t + 0.0) * t - 1.0) * t + 10.0;
    // About 9.5. Doubles of this size lie some 1.8e-15 apart, so the tolerance accepts only the
    // identical result, and top has to be evaluated in the same nested order as the lookup.
    EXPECT_NEAR(c.value(1e9), top, 1e-15);
    EXPECT_NEAR(c.value(std::numeric_limits<double>::infinity()), top, 1e-15);
    EXPECT_NEAR(c.valueAndSlope(3.0).slope, 1.5 * t * t - 1.0, 1e-12);

    EXPECT_DOUBLE_EQ(c.value(0.5), 1 + 1 + 0.75 + 0.5);
    EXPECT_DOUBLE_EQ(c.value(1.5), 10 - 0.5 + 0.0625);
}

TEST(TablesCurve, SlopeMatchesAFiniteDifferenceAndCarriesTheScale)
{
    auto c = handMadeCurve();
    // rangeA and rangeB stay at 0 and 2, so the negative points below work only if the lookup goes
    // by scale, offset and segments alone. At x = -0.2 the position is 0.2 and the slope (2 + 1.2
    // + 0.48) * 4 = 14.72.
    c.scale = 4; // the same segments over [-0.25, 0.25]
    c.offset = 1;
    // Two points in each segment, clear of x = 0, where the slope jumps and a central difference
    // would mix both sides.
    for (double x : {-0.2, -0.05, 0.03, 0.2})
    {
        const double h = 1e-6;
        const double numeric = (c.value(x + h) - c.value(x - h)) / (2 * h);
        EXPECT_NEAR(c.valueAndSlope(x).slope, numeric, 1e-6 * std::abs(numeric)) << x;
        EXPECT_EQ(c.valueAndSlope(x).value, c.value(x));
    }
}

TEST(TablesDefaults, DefaultTablesAreSafeToReadBeforeLoading)
{
    const Tables t;
    for (const auto& c : t.curves)
    {
        // One segment of four zero coefficients is the smallest curve a lookup can index, so even
        // a clamped argument such as 1e300 stays inside the array.
        EXPECT_EQ(c.segments, 1);
        EXPECT_EQ(c.coefficients.size(), 4u);
        EXPECT_EQ(c.value(0.5), 0.0);
        EXPECT_EQ(c.value(1e300), 0.0);
    }
    EXPECT_EQ(t.pairA, (std::array<double, 2>{1, 10000}));
    EXPECT_EQ(t.pairB, (std::array<double, 2>{1, 10}));
    EXPECT_EQ(t.pairC, (std::array<double, 2>{-3, 0}));
    const auto tubes = t.evaluateTubes(1331.2466, -5, -5, 200, 200);
    EXPECT_EQ(tubes.currents[0], 0.0);
}

// Real tables, shared through the cache under the circuit's own constants.
class RealTables : public ::testing::Test
{
protected:
    void SetUp() override { acquireTables(Circuit{}, shared, tables); }

    // Owns the tables; the plain pointer below is valid only while this one, or another owner,
    // holds them.
    std::shared_ptr<const Tables> shared;
    const Tables* tables = nullptr;
    // The curve loops in some tests name their index k too, which hides this constant there.
    const double k = Circuit{}.tubePlateConstant;
};

TEST_F(RealTables, PlainAndSharedPointersAgreeAndHoldTheModelData)
{
    // Stops the test on null, since the last check reads through the pointer.
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables, shared.get());
    EXPECT_EQ(tables->curves[5].segments, 5120);
}

TEST_F(RealTables, CurvesAreContinuousInValueAndSlopeAtEveryJoint)
{
    for (int k = 0; k < 6; ++k)
    {
        const auto& curve = tables->curves[(std::size_t)k];
        const double* c = curve.coefficients.data();
        double largest = 0;
        for (int s = 0; s < curve.segments; ++s)
            largest = std::max(largest, std::abs(c[4 * s]));
        const double floor = 1e-6 * largest; // rounding of the tail's tiny values is relative to this
        double worstValue = 0, worstSlope = 0;
        for (int s = 0; s + 1 < curve.segments; ++s)
        {
            const double* a = c + 4 * s;
            const double* b = a + 4;
            // Value and slope of the left segment at t = 1. Slopes are per segment, not per unit
            // of x, and compare directly because one scale serves the whole curve.
            const double end = a[0] + a[1] + a[2] + a[3], endSlope = a[1] + 2 * a[2] + 3 * a[3];
            worstValue = std::max(worstValue, std::abs(end - b[0]) / (std::abs(b[0]) + floor));
            // The value joins the divisor because a nearly flat stretch has a slope close to zero,
            // against which rounding alone would look like a large relative error.
            worstSlope =
                std::max(worstSlope, std::abs(endSlope - b[1]) / (std::abs(b[1]) + std::abs(b[0]) + floor));
        }
        EXPECT_LT(worstValue, 1e-12) << "curve " << k;
        EXPECT_LT(worstSlope, 1e-10) << "curve " << k;
    }
}

TEST_F(RealTables, EveryCurveIsMonotoneWithNonNegativeSlopes)
{
    for (int k = 0; k < 6; ++k)
    {
        const auto& curve = tables->curves[(std::size_t)k];
        // An eighth of a segment, so the walk also samples between the joints, where a cubic could
        // overshoot even with rising end values.
        const double step = (curve.rangeB - curve.rangeA) / (8.0 * curve.segments);
        double previous = curve.value(curve.rangeA);
        for (double x = curve.rangeA; x <= curve.rangeB; x += step)
        {
            const auto v = curve.valueAndSlope(x);
            ASSERT_GE(v.slope, 0.0) << "curve " << k << " at " << x;
            ASSERT_GE(v.value, previous) << "curve " << k << " at " << x;
            previous = v.value;
        }
    }
    // Both curves were just shown to rise, so a non-negative value at a low argument also covers
    // the higher ones. The -1e9 clamps to the lower end of curve 1.
    EXPECT_GE(tables->curves[0].value(1.0), 0.0);
    EXPECT_GE(tables->curves[1].value(-1e9), 0.0);
}

TEST_F(RealTables, GridConductionStartsAsAWireAtTheThreshold)
{
    const double threshold = tables->pairC[0];
    const auto at = tables->curves[2].valueAndSlope(threshold);
    EXPECT_DOUBLE_EQ(at.value, threshold);
    EXPECT_NEAR(at.slope, 1.0, 1e-12);
    // Concave and never steeper than the raw drive, flattening to a held value.
    double previousSlope = 1.0;
    for (double g = threshold; g < threshold + 100; g += 0.01)
    {
        const auto v = tables->curves[2].valueAndSlope(g);
        EXPECT_LE(v.value, g + 1e-12);
        EXPECT_LE(v.slope, previousSlope + 1e-12) << g;
        previousSlope = v.slope;
    }
    // Far past the table the lookup holds the last segment's end, so this passes only if the curve
    // has flattened by then.
    EXPECT_NEAR(tables->curves[2].valueAndSlope(threshold + 1e6).slope, 0.0, 1e-9);
    // The grid-current factor turns the drop across the source impedance into current.
    const Circuit c;
    // The two divider resistors in parallel, times the gain squared: with 2, 2 and a gain of 3
    // this gives 1 * 9 = 9, and a factor of 1/9.
    const double sourceImpedance =
        c.dividerR1 * c.dividerR2 / (c.dividerR1 + c.dividerR2) * c.couplingGain * c.couplingGain;
    EXPECT_NEAR(tables->pairC[1], 1.0 / sourceImpedance, 1e-12);
}

TEST_F(RealTables, MagnetisationIsTheLangevinFunctionWithItsAsymptotes)
{
    const auto& law = tables->curves[5];
    // Zero is tested apart from the list below because coth x - 1/x has no value there; its limit
    // is 0, with slope 1/3.
    const auto zero = law.valueAndSlope(0.0);
    EXPECT_EQ(zero.value, 0.0);
    EXPECT_NEAR(zero.slope, 1.0 / 3.0, 1e-12);
    // At 60 coth x equals 1 to double precision, which leaves 1 - 1/60 = 0.98333 and a slope of
    // 1/3600.
    for (double x : {-60.0, 60.0})
    {
        const auto end = law.valueAndSlope(x);
        EXPECT_NEAR(end.value, (x > 0 ? 1.0 : -1.0) - 1.0 / x, 1e-12) << x;
        EXPECT_NEAR(end.slope, 1.0 / (x * x), 1e-9) << x;
    }
    for (double x : {-37.3, -5.0, -0.7, 0.01, 0.3, 2.0, 11.0, 59.0})
    {
        const double exact = 1.0 / std::tanh(x) - 1.0 / x;
        EXPECT_NEAR(law.value(x), exact, 1e-9) << x;
        EXPECT_NEAR(law.value(-x), -law.value(x), 1e-15) << x;
        const double slope = 1.0 / (x * x) - 1.0 / (std::sinh(x) * std::sinh(x));
        EXPECT_NEAR(law.valueAndSlope(x).slope, slope, 1e-7) << x;
    }
}

TEST_F(RealTables, MeterLawReadsZeroAtRestAndClampsNegativeVoltages)
{
    EXPECT_EQ(tables->curves[4].value(0.0), 0.0);
    EXPECT_EQ(tables->gainReductionDb(-4.0), 0.0);
    EXPECT_EQ(tables->gainReductionDb(std::nan("")), 0.0);
    EXPECT_GT(tables->gainReductionDb(10.0), 0.0);
    // The panel's 20 dB lie within what the side chain's drive, clipped at Vclip, can reach.
    EXPECT_GT(tables->gainReductionDb(Circuit{}.sideChainClip), 20.0);
}

TEST_F(RealTables, SideChainAmplifierIsZeroAtZeroAndSaturatesFlat)
{
    const auto& amp = tables->curves[3];
    EXPECT_EQ(amp.value(0.0), 0.0);
    EXPECT_NEAR(amp.valueAndSlope(1e6).slope, 0.0, 1e-9);
    EXPECT_NEAR(amp.valueAndSlope(-1e6).slope, 0.0, 1e-9);
    EXPECT_GT(amp.value(1e6), 0.0);
    EXPECT_LT(amp.value(-1e6), 0.0);
}

TEST_F(RealTables, TubeSlopesMatchFiniteDifferences)
{
    struct Case
    {
        // The last case puts the plate at 1.001 V, so the 1e-5 step down stays above 1 V, below
        // which the plate slope is zero.
        double grid, plate;
    } cases[] = {{-10.3, 225}, {-3, 150}, {-25, 240}, {-0.5, 12}, {-10, 1.0 + 1e-3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.grid << " V grid, " << c.plate << " V plate");
        // The second tube gets a different grid and plate, so results stored under the wrong index
        // would show. Both tubes are shifted together below, which works because each current is
        // compared with its own slopes.
        const auto at = tables->evaluateTubes(k, c.grid, c.grid - 1, c.plate, c.plate + 5);
        const double dg = 1e-5, dp = 1e-5;
        const auto gridUp = tables->evaluateTubes(k, c.grid + dg, c.grid - 1 + dg, c.plate, c.plate + 5);
        const auto gridDown = tables->evaluateTubes(k, c.grid - dg, c.grid - 1 - dg, c.plate, c.plate + 5);
        const auto plateUp = tables->evaluateTubes(k, c.grid, c.grid - 1, c.plate + dp, c.plate + 5 + dp);
        const auto plateDown = tables->evaluateTubes(k, c.grid, c.grid - 1, c.plate - dp, c.plate + 5 - dp);
        for (std::size_t n = 0; n < 2; ++n)
        {
            EXPECT_GT(at.currents[n], 0.0);
            const double numericGrid = (gridUp.currents[n] - gridDown.currents[n]) / (2 * dg);
            const double numericPlate = (plateUp.currents[n] - plateDown.currents[n]) / (2 * dp);
            EXPECT_NEAR(at.gridSlopes[n], numericGrid, 1e-5 * std::abs(numericGrid) + 1e-15) << n;
            EXPECT_NEAR(at.plateSlopes[n], numericPlate, 1e-4 * std::abs(numericPlate) + 1e-15) << n;
        }
    }
}

TEST_F(RealTables, PlateBelowOneActsAsOneWithoutSlope)
{
    const auto one = tables->evaluateTubes(k, -2, -2, 1.0, 1.0);
    for (double plate : {0.999, 0.0, -50.0})
    {
        // Only the first tube's plate moves, so index 0 is the one compared.
        const auto below = tables->evaluateTubes(k, -2, -2, plate, 1.0);
        EXPECT_EQ(below.currents[0], one.currents[0]) << plate;
        EXPECT_EQ(below.gridSlopes[0], one.gridSlopes[0]) << plate;
        EXPECT_EQ(below.plateSlopes[0], 0.0) << plate;
    }
    // At exactly 1 V the slope is computed; compare it with the one-sided difference above.
    const double h = 1e-6;
    // The step goes upwards only: below 1 V the current is constant, and a central difference
    // would give about half the slope.
    const auto above = tables->evaluateTubes(k, -2, -2, 1.0 + h, 1.0);
    EXPECT_GT(one.plateSlopes[0], 0.0);
    EXPECT_NEAR(one.plateSlopes[0], (above.currents[0] - one.currents[0]) / h, 1e-3 * one.plateSlopes[0]);
}

TEST_F(RealTables, TubeCurrentsAreFiniteForAnythingTheCircuitCanReach)
{
    for (double grid : {-1e6, -500.0, -6.2, 0.0, 0.76, 1e6})
        for (double plate : {-1e6, 0.0, 1.0, 240.0, 2000.0, 1e6})
        {
            const auto t = tables->evaluateTubes(k, grid, grid, plate, plate);
            EXPECT_TRUE(std::isfinite(t.currents[0]) && std::isfinite(t.gridSlopes[0]) &&
                        std::isfinite(t.plateSlopes[0]))
                << grid << ", " << plate;
            EXPECT_GE(t.currents[0], 0.0);
        }
}

// A circuit block no other test uses: the cache is process-wide.
Circuit distinctCircuit()
{
    static std::atomic<int> counter{0};
    Circuit c;
    // Any difference makes a new key, and the counter gives 1000, 1001 and so on, also when calls
    // overlap.
    c.unread117[0] = 1000.0 + counter++;
    return c;
}

bool sameKey(const Circuit& a, const Circuit& b)
{
    // Compares bytes rather than numbers, so 0.0 and -0.0 would count as different keys.
    return std::memcmp(&a, &b, sizeof(Circuit)) == 0;
}

TEST(TableCache, FiveKeysLeaveTheLastFourOldestFirstAndHitsKeepTheOrder)
{
    Circuit keys[5];
    std::shared_ptr<const Tables> held[5];
    for (int i = 0; i < 5; ++i)
    {
        keys[i] = distinctCircuit();
        const Tables* plain = nullptr;
        acquireTables(keys[i], held[i], plain);
        ASSERT_EQ(plain, held[i].get());
    }
    auto expectKeys = [](std::initializer_list<const Circuit*> expected)
    {
        const auto cached = tableCacheKeys();
        // Keeps the indexing below in bounds. A failed assertion leaves only this lambda, and the
        // test goes on.
        ASSERT_EQ(cached.size(), expected.size());
        std::size_t i = 0;
        for (const Circuit* key : expected)
            EXPECT_TRUE(sameKey(cached[i++], *key)) << "position " << i - 1;
    };
    // The cache holds four, so the fifth key pushed out the first, and anything earlier tests had
    // left is gone as well.
    expectKeys({&keys[1], &keys[2], &keys[3], &keys[4]});

    // A hit shares the cached tables and leaves the order alone.
    std::shared_ptr<const Tables> again;
    const Tables* plain = nullptr;
    acquireTables(keys[2], again, plain);
    EXPECT_EQ(again, held[2]);
    EXPECT_EQ(plain, held[2].get());
    // Eviction goes by insertion, not by last use; otherwise keys[2] would now stand last.
    expectKeys({&keys[1], &keys[2], &keys[3], &keys[4]});

    // The evicted first key builds new tables and evicts the second.
    acquireTables(keys[0], again, plain);
    // held[0] still owns the old tables, so their address cannot have been reused and a different
    // pointer proves a new build.
    EXPECT_NE(again, held[0]);
    EXPECT_EQ(again->curves[5].segments, 5120);
    expectKeys({&keys[2], &keys[3], &keys[4], &keys[0]});

    // A unit that holds evicted tables keeps them alive.
    EXPECT_EQ(held[1]->curves[5].segments, 5120);
}

TEST(TableCache, ConcurrentPreparationIsSafe)
{
    // Three keys fit into the four places, so the threads compete over building and sharing rather
    // than evicting one another's entries.
    const Circuit keys[3] = {distinctCircuit(), distinctCircuit(), distinctCircuit()};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::shared_ptr<const Tables> shared;
                const Tables* plain = nullptr;
                for (int i = 0; i < 40; ++i)
                {
                    // Neighbouring threads start on different keys and step through them in turn,
                    // mixing first builds with hits.
                    acquireTables(keys[(t + i) % 3], shared, plain);
                    if (plain != shared.get() || plain->curves[5].segments != 5120 ||
                        plain->curves[5].value(0.0) != 0.0)
                        ++bad;
                }
            });
    // The threads use keys and bad by reference, so they must end before the count is read and
    // before those go out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    // Threads that miss at the same moment must not push the cache past its limit.
    EXPECT_LE(tableCacheKeys().size(), 4u);
}

} // namespace
} // namespace brivane::mu
