/*
 * Solves the two coupled current equations of a side's tube pair with Newton's method, written
 * once as a template and run one side at a time, two sides in two lanes, or both tubes of both
 * sides in four. The caller fills a TubeSolve with the step's constants, a first guess and
 * starting grid values; the solver replaces the guess with the currents and leaves the grid values
 * of the last pass taken. A width type supplies loading, storing and masks, and overloaded helpers
 * supply the arithmetic. A per-side mask freezes a converged side, so its result does not depend
 * on the other side.
 */
#include "engine/mu/TubeSolve.h"

#include "engine/mu/Lanes.h"

namespace brivane::mu
{
namespace
{
using namespace lanes;

// Tube 1 and tube 2 of one side (V = double) or of both sides (V = Two), as one value.
template <typename V> struct TubeLanes
{
    V first, second;

    TubeLanes() noexcept = default;
    TubeLanes(V a, V b) noexcept : first(a), second(b) {}
    explicit TubeLanes(double x) noexcept : first(V(x)), second(V(x)) {}
};

// The arithmetic operators keep tube 1 and tube 2 apart; terms that mix the tubes go through
// firsts, seconds, partner and determinant.
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> operator+(TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {a.first + b.first, a.second + b.second};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> operator-(TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {a.first - b.first, a.second - b.second};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> operator*(TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {a.first * b.first, a.second * b.second};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> operator/(TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {a.first / b.first, a.second / b.second};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> max(TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {lanes::max(a.first, b.first), lanes::max(a.second, b.second)};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> abs(TubeLanes<V> a) noexcept
{
    return {lanes::abs(a.first), lanes::abs(a.second)};
}
// The choice is made per lane, so with V = Two one side can take a while the other keeps b.
template <typename M, typename V>
BRIVANE_MU_LANE_INLINE TubeLanes<V> select(TubeLanes<M> mask, TubeLanes<V> a, TubeLanes<V> b) noexcept
{
    return {lanes::select(mask.first, a.first, b.first), lanes::select(mask.second, a.second, b.second)};
}
// Each tube's value in both tubes' lanes, and the partner's value in each tube's lanes.
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> firsts(TubeLanes<V> a) noexcept
{
    return {a.first, a.first};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> seconds(TubeLanes<V> a) noexcept
{
    return {a.second, a.second};
}
template <typename V> BRIVANE_MU_LANE_INLINE TubeLanes<V> partner(TubeLanes<V> a) noexcept
{
    return {a.second, a.first};
}
// The Jacobian's determinant j11 j22 - j12 j21 from its diagonal (j11, j22) and its other
// terms (j12, j21), in both tubes' lanes.
template <typename V>
BRIVANE_MU_LANE_INLINE TubeLanes<V> determinant(TubeLanes<V> diagonal, TubeLanes<V> across) noexcept
{
    const V d = diagonal.first * diagonal.second - across.first * across.second;
    return {d, d};
}
// max(|dx2|, |dx1|) per side.
template <typename V> BRIVANE_MU_LANE_INLINE V largestPerSide(TubeLanes<V> size) noexcept
{
    return lanes::max(size.second, size.first);
}
template <typename V>
BRIVANE_MU_LANE_INLINE Tables::ValueAndSlopeOf<TubeLanes<V>> conductingGrid(const Tables& t,
                                                                            TubeLanes<V> grid) noexcept
{
    // Two separate lookups, one per tube, regrouped so that value and slope are each a pair of
    // tubes.
    const auto a = t.conductingGrid(grid.first), b = t.conductingGrid(grid.second);
    return {{a.value, b.value}, {a.slope, b.slope}};
}
template <typename V>
BRIVANE_MU_LANE_INLINE Tables::TubeOf<TubeLanes<V>> evaluateTube(const Tables& t, double k, TubeLanes<V> grid,
                                                                 TubeLanes<V> plate) noexcept
{
    const auto a = t.evaluateTube(k, grid.first, plate.first),
               b = t.evaluateTube(k, grid.second, plate.second);
    return {{a.current, b.current}, {a.gridSlope, b.gridSlope}, {a.plateSlope, b.plateSlope}};
}

// The widths: how a width holds the tubes of its sides, and how it reads and writes the lanes
// of a TubeSolve array.
struct OneSide
{
    using Tubes = TubeLanes<double>;
    using PerSide = double;
    static bool allSides() noexcept { return true; }
    // Convergence is judged per side, so both tubes of a side share one flag.
    static TubeLanes<bool> perTube(bool sides) noexcept { return {sides, sides}; }
    static Tubes load(const double* lanes, int side) noexcept
    {
        return {lanes[TubeSolve::lane(side, 0)], lanes[TubeSolve::lane(side, 1)]};
    }
    static void store(Tubes x, double* lanes, int side) noexcept
    {
        lanes[TubeSolve::lane(side, 0)] = x.first;
        lanes[TubeSolve::lane(side, 1)] = x.second;
    }
};

#if BRIVANE_MU_LANES
struct TwoSides
{
    using Tubes = TubeLanes<Two>;
    using PerSide = Two;
    // All bits set marks a lane as true; the pattern is a mask and not a number to calculate with.
    static Two allSides() noexcept { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
    static Tubes perTube(Two sides) noexcept { return {sides, sides}; }
    // The side is ignored: lanes 0 and 1 hold tube 1 of A and B, lanes 2 and 3 tube 2, as
    // lane(side, tube) = 2 tube + side lays them out.
    static Tubes load(const double* lanes, int) noexcept { return {Two::load(lanes), Two::load(lanes + 2)}; }
    static void store(Tubes x, double* lanes, int) noexcept
    {
        x.first.store(lanes);
        x.second.store(lanes + 2);
    }
};
#endif

#if BRIVANE_MU_FOUR_LANES
BRIVANE_MU_WIDE Four firsts(Four a) noexcept
{
    return lowHalfTwice(a);
}
BRIVANE_MU_WIDE Four seconds(Four a) noexcept
{
    return highHalfTwice(a);
}
BRIVANE_MU_WIDE Four partner(Four a) noexcept
{
    return swapHalves(a);
}
BRIVANE_MU_WIDE Four determinant(Four diagonal, Four across) noexcept
{
    // Each side has a single determinant, so it is formed two wide from the halves and then copied
    // to both tubes' halves.
    const Two d = diagonal.lowHalf() * diagonal.highHalf() - across.lowHalf() * across.highHalf();
    return Four::halves(d, d);
}
BRIVANE_MU_WIDE Two largestPerSide(Four size) noexcept
{
    // Tube 2 comes first, as in the TubeLanes form. Keep the order alike in both, because a
    // maximum need not treat its arguments the same when one is not a number.
    return lanes::max(size.highHalf(), size.lowHalf());
}
BRIVANE_MU_WIDE Tables::ValueAndSlopeOf<Four> conductingGrid(const Tables& t, Four grid) noexcept
{
    return t.conductingGrid(grid);
}
BRIVANE_MU_WIDE Tables::TubeOf<Four> evaluateTube(const Tables& t, double k, Four grid, Four plate) noexcept
{
    return t.evaluateTube(k, grid, plate);
}

// Tube 1 of sides A and B in the low half, tube 2 of both in the high half.
struct FourLanes
{
    using Tubes = Four;
    using PerSide = Two;
    static Two allSides() noexcept { return _mm_castsi128_pd(_mm_set1_epi64x(-1)); }
    BRIVANE_MU_WIDE static Tubes perTube(Two sides) noexcept { return Four::halves(sides, sides); }
    BRIVANE_MU_WIDE static Tubes load(const double* lanes, int) noexcept { return Four::load(lanes); }
    BRIVANE_MU_WIDE static void store(Tubes x, double* lanes, int) noexcept { x.store(lanes); }
};
#endif

// Newton's method on the pair's two currents, written once for every width.
template <typename Width>
BRIVANE_MU_LANE_INLINE void newtonSolve(const Tables& t, double plateConstant, TubeSolve& v,
                                        int side) noexcept
{
    using T = typename Width::Tubes;
    using S = typename Width::PerSide;
    const T gridDrive = Width::load(v.gridDrive, side);
    const T ownWeight = Width::load(v.xWeight, side), partnerWeight = Width::load(v.partnerWeight, side);
    // xWeight holds zd, zd, zc, zc, so its tube 1 part spread over both tubes gives zd in every
    // lane, and its tube 2 part gives zc.
    const T zd = firsts(ownWeight), zc = seconds(ownWeight);
    const T plateDrive = Width::load(v.plateDrive, side);
    const T plateResistance = Width::load(v.plateResistance, side);
    const T mutualResistance = firsts(Width::load(v.mutualResistance, side));
    const T currentScale = Width::load(v.currentScale, side), rest = Width::load(v.rest, side);
    const T one(1.0), zero(0.0);
    const S tolerance(TubeSolve::tolerance);

    T x = Width::load(v.x, side);
    T grid = Width::load(v.grid, side);
    T conduction = Width::load(v.conduction, side), conductionSlope = Width::load(v.conductionSlope, side);
    auto active = Width::allSides();
    for (int pass = 0; pass < TubeSolve::maxPasses; ++pass)
    {
        // In tube 1's lanes this subtracts zd x1 + zc x2, in tube 2's lanes zc x1 + zd x2.
        const T g = gridDrive - ownWeight * firsts(x) - partnerWeight * seconds(x);
        const Tables::ValueAndSlopeOf<T> n = conductingGrid(t, g);
        const T p = plateDrive - plateResistance * x - mutualResistance * partner(x);
        const Tables::TubeOf<T> tube = evaluateTube(t, plateConstant, n.value, p);

        // e is what is left over in each tube's equation; the solution is where both are zero.
        const T e = x - currentScale * tube.current - rest;
        // Grid and plate voltages fall as the currents rise, so two minus signs cancel and the
        // slopes enter the Jacobian with a plus. The conduction slope is the chain-rule factor
        // from the raw to the conducted grid voltage.
        const T gridTerm = currentScale * tube.gridSlope * n.slope;
        const T plateTerm = currentScale * tube.plateSlope;
        // The Jacobian: j11 and j22, then j12 and j21.
        const T diagonal = one + gridTerm * zd + plateTerm * plateResistance;
        // A worked case for the update below: j11 = 2, j22 = 4, j12 = j21 = 1 and e = (7, 0) give
        // det = 7, dx1 = 28 / 7 = 4 and dx2 = -7 / 7 = -1.
        const T across = gridTerm * zc + plateTerm * mutualResistance;
        // dx1 = (j22 e1 - j12 e2) / det, dx2 = (j11 e2 - j21 e1) / det.
        const T dx = (partner(diagonal) * e - across * partner(e)) / determinant(diagonal, across);

        // Only the sides still iterating take the pass.
        const auto taking = Width::perTube(active);
        // g and n come from the currents before this pass's update, so the stored grid values lag
        // the stored x by the last correction, which is below the tolerance once the side has
        // converged.
        grid = select(taking, g, grid);
        conduction = select(taking, n.value, conduction);
        conductionSlope = select(taking, n.slope, conductionSlope);
        // A step that overshoots below zero is held at 0, since a tube current cannot be negative.
        x = select(taking, max(x - dx, zero), x);
        // A not-a-number update keeps its side going.
        active = zeroWhere(less(largestPerSide(abs(dx)), tolerance), active);
        // With largest updates of 3e-6 on side A and 2e-4 on side B, A stops with this pass
        // included and B goes on alone. A side still active after maxPasses keeps its latest
        // values.
        if (noneOf(active))
            break;
    }

    Width::store(x, v.x, side);
    Width::store(grid, v.grid, side);
    Width::store(conduction, v.conduction, side);
    Width::store(conductionSlope, v.conductionSlope, side);
}
} // namespace

// Reads and writes the lanes of the given side only, so the other side's lanes may be left unset.
void solveTubes(const Tables& t, double plateConstant, TubeSolve& v, int side) noexcept
{
    newtonSolve<OneSide>(t, plateConstant, v, side);
}

void solveTubePairsInTwoLanes(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
#if BRIVANE_MU_LANES
    newtonSolve<TwoSides>(t, plateConstant, v, 0);
#else
    // Without vector lanes the sides are solved one after the other, which gives the same result
    // because no equation links them.
    solveTubes(t, plateConstant, v, 0);
    solveTubes(t, plateConstant, v, 1);
#endif
}

#if BRIVANE_MU_FOUR_LANES
const bool wideTubeSolveAvailable = processorHasAvx2 && processorHasFma;

BRIVANE_MU_WIDE_FUNCTION void solveTubePairsInFourLanes(const Tables& t, double plateConstant,
                                                        TubeSolve& v) noexcept
{
    newtonSolve<FourLanes>(t, plateConstant, v, 0);
}
#else
const bool wideTubeSolveAvailable = false;

void solveTubePairsInFourLanes(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
    // Keeps the name callable in builds without four lanes.
    solveTubePairsInTwoLanes(t, plateConstant, v);
}
#endif

// The lanes of both sides must be filled beforehand; for a single side use solveTubes.
void solveTubePairs(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
    if (wideTubeSolveAvailable)
        solveTubePairsInFourLanes(t, plateConstant, v);
    else
        solveTubePairsInTwoLanes(t, plateConstant, v);
}

} // namespace brivane::mu
