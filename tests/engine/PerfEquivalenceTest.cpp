// The fast forms of the engine (instruction FMA, two-lane look-ups, block filters) must give the
// bits of their plain forms.
#include "engine/MuLimiter.h"
#include "engine/mu/HalfBand.h"
#include "engine/mu/Lanes.h"
#include "engine/mu/Tables.h"
#include "engine/mu/TransformerCore.h"
#include "engine/mu/TubeSolve.h"
#include "engine/mu/Unit.h"

#include "support/EngineInternals.h"
#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace brivane::mu
{
namespace
{

// Compares representations, not values: a not-a-number equals another with the same payload, and
// 0.0 differs from -0.0. With == the first would fail and the second would pass. Floats passed in
// widen to double exactly, so the check serves them too.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The caller must hold the returned pointer for as long as it uses the tables or a curve taken
// from them; the plain pointer that acquireTables also fills is dropped here.
std::shared_ptr<const Tables> realTables()
{
    std::shared_ptr<const Tables> shared;
    const Tables* plain = nullptr;
    acquireTables(Circuit{}, shared, plain);
    return shared;
}

// Values around and beyond every curve's range, with the awkward ones.
std::vector<double> probes(double from, double to)
{
    // The order matters to callers that pair neighbours: the upper end shares a pair with
    // not-a-number, not-a-number with infinity, and minus infinity with the first random value.
    std::vector<double> x{0.0,
                          -0.0,
                          from,
                          to,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // A fixed seed, so a failing case comes back on the next run.
    std::mt19937_64 random(7);
    // Three times the width of the range, centred on it: -60 to 5 gives draws from -125 to 70, so
    // about two thirds of them land outside the curve.
    std::uniform_real_distribution<double> spread(from - (to - from), to + (to - from));
    for (int i = 0; i < 2000; ++i)
        x.push_back(spread(random));
    return x;
}

// Checks the scalar form, and the two-lane form where it is built, against std::fma. Random
// triples would seldom show a double rounding clearly, so the first pass uses one built to expose
// it.
TEST(FastForms, FusedMultiplyAddRoundsOnceLikeTheLibrary)
{
    // 1 + 2^-30 squared minus its rounded square: a plain multiply and add gives 0 here.
    const double a = 1.0 + std::ldexp(1.0, -30);
    // The exact square is 1 + 2^-29 + 2^-60. The last term is far below half a unit in the last
    // place, so the rounded product loses it, and a fused a * a + c must return just that 2^-60.
    const double c = -(a * a);
    // Tests the reference itself: were std::fma to round twice, the comparisons below would hold
    // the fast form to the wrong result.
    EXPECT_NE(std::fma(a, a, c), 0.0);
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> spread(-1e3, 1e3);
    for (int i = 0; i < 5000; ++i)
    {
        // Pass 0 takes the built triple (a, a, c); the later ones draw x, y and z in that order.
        const double x = i == 0 ? a : spread(random), y = i == 0 ? a : spread(random);
        const double z = i == 0 ? c : spread(random);
        EXPECT_TRUE(sameBits(fusedMultiplyAdd(x, y, z), std::fma(x, y, z))) << x << " " << y << " " << z;
#if BRIVANE_MU_LANES
        // The low lane computes x * y + z and the high lane z * x + y. Different sums in the two
        // lanes make swapped or duplicated lanes show up.
        const lanes::Two r =
            lanes::fusedMultiplyAdd(lanes::Two::of(x, z), lanes::Two::of(y, x), lanes::Two::of(z, y));
        EXPECT_TRUE(sameBits(r.low(), std::fma(x, y, z)));
        EXPECT_TRUE(sameBits(r.high(), std::fma(z, x, y)));
#endif
    }
}

#if BRIVANE_MU_LANES
// Feeds two different inputs to the lanes and asks for the bits that two scalar calls give, first
// for the curves alone, then for the tube and grid conduction functions.
TEST(FastForms, TwoLaneLookUpsAndTubesGiveTheScalarBits)
{
    const auto tables = realTables();
    for (const Tables::Curve& curve : tables->curves)
    {
        // The inputs at which x * scale + offset is 0 and segments, the ends of the table. With
        // scale 2, offset 10 and 100 segments they are -5 and 45. A negative scale would put them
        // in reverse order, hence the min and max below.
        const double from = -curve.offset / curve.scale, to = (curve.segments - curve.offset) / curve.scale;
        const std::vector<double> x = probes(std::min(from, to), std::max(from, to));
        for (size_t i = 0; i + 1 < x.size(); ++i)
        {
            // The pairs overlap, so apart from the first and last probe each value is looked up in
            // the high lane and, one step later, in the low one.
            const auto both = curve.valueAndSlope(lanes::Two::of(x[i], x[i + 1]));
            const auto a = curve.valueAndSlope(x[i]), b = curve.valueAndSlope(x[i + 1]);
            ASSERT_TRUE(sameBits(both.value.low(), a.value) && sameBits(both.slope.low(), a.slope)) << x[i];
            ASSERT_TRUE(sameBits(both.value.high(), b.value) && sameBits(both.slope.high(), b.slope))
                << x[i + 1];
        }
    }

    // probes returns 7 fixed and 2000 random values whatever the range, so one index is valid in
    // both lists, and the awkward grid values meet the awkward plate values.
    const std::vector<double> grids = probes(-60.0, 5.0), plates = probes(-50.0, 450.0);
    const double k = Circuit{}.tubePlateConstant;
    for (size_t i = 0; i + 1 < grids.size(); ++i)
    {
        // The scalar call takes both grids, then both plates, and returns arrays indexed by tube;
        // the two-lane call takes one grid pair and one plate pair.
        const Tables::TubePair scalar =
            tables->evaluateTubes(k, grids[i], grids[i + 1], plates[i], plates[i + 1]);
        // Tube 1 of the pair in the low lane, tube 2 in the high one.
        const Tables::TubeOf<lanes::Two> t = tables->evaluateTube(k, lanes::Two::of(grids[i], grids[i + 1]),
                                                                  lanes::Two::of(plates[i], plates[i + 1]));
        ASSERT_TRUE(sameBits(t.current.low(), scalar.currents[0])) << grids[i] << " " << plates[i];
        ASSERT_TRUE(sameBits(t.current.high(), scalar.currents[1]));
        ASSERT_TRUE(sameBits(t.gridSlope.low(), scalar.gridSlopes[0]));
        ASSERT_TRUE(sameBits(t.gridSlope.high(), scalar.gridSlopes[1]));
        ASSERT_TRUE(sameBits(t.plateSlope.low(), scalar.plateSlopes[0]));
        ASSERT_TRUE(sameBits(t.plateSlope.high(), scalar.plateSlopes[1]));
        // Grid conduction is looked up from the grid value alone, so it is compared apart from the
        // tube currents and slopes.
        const auto conduction = tables->conductingGrid(lanes::Two::of(grids[i], grids[i + 1]));
        const auto a = conductingGrid(*tables, grids[i]), b = conductingGrid(*tables, grids[i + 1]);
        ASSERT_TRUE(sameBits(conduction.value.low(), a.value) && sameBits(conduction.slope.low(), a.slope));
        ASSERT_TRUE(sameBits(conduction.value.high(), b.value) && sameBits(conduction.slope.high(), b.slope));
    }
}
#endif

// Solves around the circuit's working range (grids from cut-off into conduction, plates from
// bottoming to the supply) and with the awkward values, by every form of the solve.
TEST(FastForms, TubeSolvesGiveTheScalarBitsInTwoAndFourLanes)
{
    // Each case fills one four-lane problem, two sides of two tubes, then solves copies of it by
    // the scalar, two-lane and four-lane forms and compares the solution and the grid results lane
    // by lane.
    const auto tables = realTables();
    const double k = Circuit{}.tubePlateConstant;
    std::mt19937_64 random(17);
    const auto within = [&random](double from, double to)
    { return std::uniform_real_distribution<double>(from, to)(random); };
    // 1e300 is finite, but its square overflows, so it can turn into an infinity in the middle of
    // a solve.
    const double awkward[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, 0.0};

    int conducting = 0;
    for (int i = 0; i < 20000; ++i)
    {
        TubeSolve v;
        for (int side = 0; side < 2; ++side)
        {
            const int i1 = TubeSolve::lane(side, 0), i2 = TubeSolve::lane(side, 1);
            // zc lies at most 1 below zd, so the two weights of a tube are nearly equal. They are
            // crossed within the side: what weighs a tube's own x also weighs it as the partner in
            // the other tube's equation.
            const double zd = within(300.0, 400.0), zc = zd - within(0.0, 1.0);
            v.xWeight[i1] = v.partnerWeight[i2] = zd;
            v.xWeight[i2] = v.partnerWeight[i1] = zc;
            v.mutualResistance[i1] = v.mutualResistance[i2] = within(-8500.0, -7500.0);
            for (int lane : {i1, i2})
            {
                v.gridDrive[lane] = within(-140.0, 30.0);
                v.plateDrive[lane] = within(100.0, 300.0);
                v.plateResistance[lane] = within(8000.0, 10000.0);
                v.currentScale[lane] = within(3.5, 4.5);
                v.rest[lane] = within(-1e-6, 1e-6);
                v.x[lane] = within(0.0, 0.01);
                // Grid and conduction start equal, so a lane that a solve left untouched would not
                // be counted as conducting below.
                v.grid[lane] = 0.0;
                v.conduction[lane] = 0.0;
                v.conductionSlope[lane] = 1.0;
            }
        }
        // Case 21 puts 1e300 into lane 1. As 7 shares no factor with 4 or 5, the lanes and the
        // awkward values run through all 20 combinations; the same holds for the 11 used for x.
        // Case 77 meets both: infinity in the grid drive of lane 1 and minus infinity in the x of
        // lane 2.
        if (i % 7 == 0)
            v.gridDrive[i % 4] = awkward[(i / 7) % 5];
        if (i % 11 == 0)
            v.x[(i + 1) % 4] = awkward[(i / 11) % 5];

        // The solves write into their argument, so each form needs its own copy of the same start.
        TubeSolve scalar = v, twoLanes = v, fourLanes = v;
        // The scalar form solves one side per call and needs both calls to fill the four lanes;
        // the wide forms do both sides in one.
        solveTubes(*tables, k, scalar, 0);
        solveTubes(*tables, k, scalar, 1);
        solveTubePairsInTwoLanes(*tables, k, twoLanes);
        if (wideTubeSolveAvailable)
            solveTubePairsInFourLanes(*tables, k, fourLanes);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Counted on the scalar result: a grid that differs from its conduction value marks a
            // lane that conducts.
            conducting += scalar.grid[lane] != scalar.conduction[lane];
            // Without the four-lane form its copy is still unsolved, so the two-lane result takes
            // its place and is compared twice.
            for (const TubeSolve* form : {&twoLanes, wideTubeSolveAvailable ? &fourLanes : &twoLanes})
            {
                ASSERT_TRUE(sameBits(form->x[lane], scalar.x[lane])) << "case " << i << ", lane " << lane;
                ASSERT_TRUE(sameBits(form->grid[lane], scalar.grid[lane])) << i;
                ASSERT_TRUE(sameBits(form->conduction[lane], scalar.conduction[lane])) << i;
                ASSERT_TRUE(sameBits(form->conductionSlope[lane], scalar.conductionSlope[lane])) << i;
            }
        }
    }
    // Keeps the test from passing on cases that never leave the easy region: more than 1000 of the
    // 80000 lanes must conduct.
    EXPECT_GT(conducting, 1000) << "the cases reach grid conduction";
}

// Block runs of every length, odd ones and ones past a whole ring included.
template <class Stage> void checkBlocksAgainstSamples()
{
    // Both stages keep their state from one length to the next, so a run starts wherever the
    // previous ones left the ring: the 64 samples of the fifth run begin after 1 + 3 + 4 + 7 = 15.
    Stage perSample, inBlocks;
    perSample.design();
    inBlocks.design();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    const int lengths[] = {1, 3, 4, 7, 64, 2, 128, 5, 33};
    for (int length : lengths)
    {
        std::vector<float> in((size_t)length), b((size_t)length), sums((size_t)length),
            centres((size_t)length);
        for (int n = 0; n < length; ++n)
        {
            in[(size_t)n] = spread(random);
            b[(size_t)n] = spread(random);
        }
        // sums and centres are reused by downBlock, so the results of the up direction must be
        // checked before that call.
        inBlocks.upBlock(in.data(), length, sums.data(), centres.data());
        for (int n = 0; n < length; ++n)
        {
            const auto out = perSample.upsample(in[(size_t)n]);
            // The two stages return different types, with u0 and u1 or y0 and y1. The branch has
            // to be resolved at compile time, as neither half would compile for the other stage.
            if constexpr (std::is_same_v<Stage, HalfBandLong>)
            {
                // The block form leaves the factor 2 to its caller. Doubling is exact in floating
                // point, so applying it out here costs no bits.
                ASSERT_EQ(out.u0, 2.0f * sums[(size_t)n]);
                ASSERT_EQ(out.u1, centres[(size_t)n]);
            }
            else
            {
                ASSERT_TRUE(sameBits(out.y0, 2.0 * (double)sums[(size_t)n]));
                ASSERT_TRUE(sameBits(out.y1, (double)centres[(size_t)n]));
            }
        }
        inBlocks.downBlock(in.data(), b.data(), length, sums.data(), centres.data());
        for (int n = 0; n < length; ++n)
        {
            const double d = perSample.downsample(in[(size_t)n], b[(size_t)n]);
            // The block form hands back the two parts unjoined. Half of a float is exact in
            // double, so the addition is the one step that can round, fused or not.
            ASSERT_TRUE(sameBits(d, 0.5 * (double)centres[(size_t)n] + (double)sums[(size_t)n])) << length;
        }
    }
}

TEST(FastForms, HalfBandBlocksGiveTheSampleBySampleBits)
{
    checkBlocksAgainstSamples<HalfBandLong>();
    checkBlocksAgainstSamples<HalfBandShort>();
}

// Flux increments that drive elements past their limits and back, with the awkward values.
TEST(FastForms, WideCoreElementsGiveTheTwoLaneBits)
{
    // Runs two cores that differ in wideElements alone through the same increments and compares
    // currents, inverse inductances and element states after each step, so a difference shows at
    // the step where it arises.
    const auto tables = realTables();
    const Circuit circuit;
    TransformerCore wide, narrow;
    for (TransformerCore* core : {&wide, &narrow})
    {
        core->setLaw(tables->curves[Tables::magnetisationCurve]);
        core->setDesign(TransformerCore::design(circuit, 1.0 / 192000.0));
        core->setWindingScale(0, circuit.windingScaleBase);
        // A scale 7 % higher and another settling value give the second winding set its own
        // numbers; with equal ones, mixed-up lanes would go unnoticed.
        core->setWindingScale(1, circuit.windingScaleBase * 1.07);
        core->settle(0, 1e-3);
        core->settle(1, -2e-3);
    }
    // With the flag off in both cores the test would compare the narrow form with itself, so it is
    // skipped instead.
    if (!wide.wideElements)
        GTEST_SKIP() << "the processor has no 256-bit instructions";
    narrow.wideElements = false;
    // A design that left relaxation off would let the test pass with less of the core covered.
    ASSERT_TRUE(wide.relaxationOn);

    const double biggest = wide.thresholds[TransformerCore::elementCount - 1];
    std::mt19937_64 random(11);
    // A random step is at most 0.3 of the last element's threshold, a tenth of the 3.0 step among
    // the awkward values.
    std::uniform_real_distribution<double> spread(-0.3 * biggest, 0.3 * biggest);
    const double awkward[] = {0.0,
                              -0.0,
                              wide.thresholds[0],
                              -wide.thresholds[5],
                              3.0 * biggest,
                              std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 4000; ++i)
    {
        // The first six of every 97 steps give a an awkward value, the first six of every 89 give
        // b one. They coincide at the start and then drift apart: at step 89 b is 0.0 while a is
        // random, at step 97 it is the other way round.
        const double a = i % 97 < 6 ? awkward[i % 97] : spread(random);
        const double b = i % 89 < 6 ? awkward[i % 89] : spread(random);
        wide.advance(a, b);
        narrow.advance(a, b);
        for (std::size_t n = 0; n < 2; ++n)
        {
            ASSERT_TRUE(sameBits(wide.magnetizingCurrent[n], narrow.magnetizingCurrent[n])) << i;
            ASSERT_TRUE(sameBits(wide.inverseInductance[n], narrow.inverseInductance[n])) << i;
            for (std::size_t k = 0; k < (std::size_t)TransformerCore::elementCount; ++k)
                ASSERT_TRUE(sameBits(wide.states[k][n], narrow.states[k][n])) << i;
        }
        // Not-a-number stays in the elements; start again from rest.
        if (std::isnan(a) || std::isnan(b))
            for (TransformerCore* core : {&wide, &narrow})
            {
                // The reset follows the comparison, so the step that took in the not-a-number is
                // checked as well. Both cores must be reset alike.
                core->settle(0, 1e-3);
                core->settle(1, -2e-3);
            }
    }
}

// A hot programme with a control change half way, through the block form and sample by sample.
TEST(FastForms, OversampledBlocksGiveTheSampleBySampleBits)
{
    // Two units with equal settings and seed get the same samples, one through oversampledBlock
    // and one through the calls for a single sample. The settings differ between sides A and B, so
    // exchanged sides would show.
    for (int channels : {1, 2})
    {
        for (int link : {0, 1, 2})
        {
            Settings s;
            s.sideA.input = s.sideB.input = 0.0;
            s.sideA.threshold = 9.0;
            s.sideB.threshold = 8.0;
            s.link = link;
            s.toleranceA = Tolerance::fromSeed(5, 0);
            s.toleranceB = Tolerance::fromSeed(5, 1);
            Unit perSample, inBlocks;
            for (Unit* u : {&perSample, &inBlocks})
            {
                UnitInternals::settings(*u) = s;
                u->prepare(channels, 0x1234567u, 48000.0);
            }

            std::mt19937 random((uint32_t)(channels * 10 + link));
            std::uniform_real_distribution<double> spread(-0.6, 0.6);
            // 185 samples per round, so the control change falls after sample 370, between two
            // blocks and at the same sample for both units.
            const int lengths[] = {64, 1, 13, 64, 40, 3};
            for (int round = 0; round < 4; ++round)
            {
                if (round == 2)
                {
                    s.sideA.threshold = 10.0;
                    s.sideA.balance = 4.0;
                    s.sideB.output = 3.0;
                    perSample.applySettings(s);
                    inBlocks.applySettings(s);
                }
                for (int length : lengths)
                {
                    std::vector<double> a((size_t)length), b((size_t)length), outA((size_t)length),
                        outB((size_t)length);
                    for (int n = 0; n < length; ++n)
                    {
                        a[(size_t)n] = spread(random);
                        b[(size_t)n] = spread(random);
                    }
                    inBlocks.oversampledBlock(a.data(), b.data(), length, outA.data(), outB.data());
                    for (int n = 0; n < length; ++n)
                    {
                        // The controls must move on by one step before each sample. The block unit
                        // gets no such call here, so its block form has to do the same smoothing
                        // itself.
                        perSample.smoothControls();
                        const auto out = perSample.oversampledSample(a[(size_t)n], b[(size_t)n]);
                        // oversampledSample returns the signal before the output gain, while the
                        // block output includes it. The gain is read after this sample's smoothing
                        // step, which matters while side B's output control is moving.
                        ASSERT_TRUE(sameBits(out[0] * UnitInternals::controls(perSample).outputGain[0],
                                             outA[(size_t)n]))
                            << channels << " channels, link " << link << ", sample " << n;
                        // With one channel the second output is not compared, though b is still
                        // filled and passed in.
                        if (channels == 2)
                            ASSERT_TRUE(sameBits(out[1] * UnitInternals::controls(perSample).outputGain[1],
                                                 outB[(size_t)n]));
                    }
                }
            }
            // Equal bits would prove little if the programme stayed below limiting, so more than 3
            // dB of reduction is required.
            EXPECT_GT(inBlocks.meterGainReduction(0), 3.0f) << "the programme limits";
        }
    }
}

// One-channel units that share their tube solves give, channel by channel, the bits of each unit
// run alone: a hot programme with control and link moves, noise and tolerances, oversampled and
// not, with an odd channel left alone.
TEST(FastForms, OneChannelUnitsSideBySideGiveTheBitsOfEachAlone)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // An odd count leaves one channel without a partner: channel 0 is paired with 1, and
        // channel 4 reports -1.
        const auto layout = juce::AudioChannelSet::discreteChannels(5);
        MuLimiter paired, alone;
        paired.prepare(layout, rate);
        alone.prepare(layout, rate);
        ASSERT_EQ(EngineInternals::sideBySide(paired, 0), 1);
        ASSERT_EQ(EngineInternals::sideBySide(paired, 4), -1);
        // The one difference between the engines; the layout, rate, parameters and input are the
        // same.
        EngineInternals::runUnitsAlone(alone);

        MuLimiter::Parameters p;
        p.inputA = 0.0f;
        p.thresholdA = 9.0f;
        p.noise = true;
        p.toleranceSeed = 0x5eed;
        p.noiseSeed = 17;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
        std::vector<std::vector<float>> a(5, std::vector<float>(200)), b = a;
        float gainReduction = 0.0f;
        for (int block = 0; block < 40; ++block)
        {
            // Link goes 0, 1, 2 and back to 0 in steps of ten blocks, while the time position
            // changes with each block and the balance jumps at block 21, so paired units must
            // follow changes in mid-run.
            p.link = block / 10 % 3;
            p.timeA = 1 + block % 6;
            p.balanceA = block > 20 ? 4.0f : 0.0f;
            // Channel levels rise from 0.2 to 1.0, so the two units of a pair solve different
            // problems at the same moment.
            for (size_t c = 0; c < 5; ++c)
                for (float& x : a[c])
                    x = spread(random) * (0.2f + 0.2f * (float)c);
            // process works in place, so the copy must be taken before either engine runs.
            b = a;
            float* pa[5];
            float* pb[5];
            for (size_t c = 0; c < 5; ++c)
            {
                pa[c] = a[c].data();
                pb[c] = b[c].data();
            }
            paired.process(pa, 5, 200, p);
            alone.process(pb, 5, 200, p);
            for (size_t c = 0; c < 5; ++c)
                for (size_t n = 0; n < 200; ++n)
                    ASSERT_TRUE(sameBits(a[c][n], b[c][n]))
                        << "block " << block << ", channel " << c << ", sample " << n;
            // Both engines are polled once per block, so their peak readings cover the same
            // stretch of signal.
            const auto r = paired.takeReadings(), s = alone.takeReadings();
            ASSERT_TRUE(std::memcmp(&r, &s, sizeof r) == 0) << "block " << block;
            // Keeps the largest reduction of the run, since the changing settings make it vary
            // from block to block.
            gainReduction = std::max(gainReduction, r.gainReduction);
        }
        EXPECT_GT(gainReduction, 3.0f) << "the programme limits";
    }
}

} // namespace
} // namespace brivane::mu
