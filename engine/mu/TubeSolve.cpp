#include "engine/mu/TubeSolve.h"

#include "engine/mu/Lanes.h"
#include "engine/mu/Processor.h"
#include "engine/mu/TubePair.h"

#include <algorithm>
#include <cmath>

#if BRIVANE_MU_PROCESSOR_CHECKS
#include <immintrin.h>
#define BRIVANE_MU_WIDE_SOLVE 1
#define BRIVANE_MU_WIDE __attribute__((target("avx2,fma")))
#endif

namespace brivane::mu
{

void solveTubes(const Tables& t, double plateConstant, TubeSolve& v, int side) noexcept
{
    const int i1 = TubeSolve::lane(side, 0), i2 = TubeSolve::lane(side, 1);
    const double zd = v.xWeight[i1], zc = v.partnerWeight[i1];
    const double pr1 = v.pr[i1], pr2 = v.pr[i2], pm = v.pm[i1];
    const double ar1 = v.ar[i1], ar2 = v.ar[i2];
    for (int pass = 0; pass < TubeSolve::maxPasses; ++pass)
    {
        const double x1 = v.x[i1], x2 = v.x[i2];

        const double grid1 = v.gd[i1] - zd * x1 - zc * x2;
        const double grid2 = v.gd[i2] - zc * x1 - zd * x2;
        const Tables::ValueAndSlope c1 = conductingGrid(t, grid1);
        const Tables::ValueAndSlope c2 = conductingGrid(t, grid2);
        const double p1 = v.pd[i1] - pr1 * x1 - pm * x2;
        const double p2 = v.pd[i2] - pr2 * x2 - pm * x1;
        const Tables::TubePair tp = t.evaluateTubes(plateConstant, c1.value, c2.value, p1, p2);

        const double e1 = x1 - ar1 * tp.currents[0] - v.rest[i1];
        const double e2 = x2 - ar2 * tp.currents[1] - v.rest[i2];
        const double sg1 = ar1 * tp.gridSlopes[0] * c1.slope, sp1 = ar1 * tp.plateSlopes[0];
        const double sg2 = ar2 * tp.gridSlopes[1] * c2.slope, sp2 = ar2 * tp.plateSlopes[1];
        const double j11 = 1.0 + sg1 * zd + sp1 * pr1;
        const double j12 = sg1 * zc + sp1 * pm;
        const double j22 = 1.0 + sg2 * zd + sp2 * pr2;
        const double j21 = sg2 * zc + sp2 * pm;
        const double det = j11 * j22 - j12 * j21;
        const double dx1 = (j22 * e1 - j12 * e2) / det;
        const double dx2 = (j11 * e2 - j21 * e1) / det;
        v.grid[i1] = grid1;
        v.grid[i2] = grid2;
        v.conduction[i1] = c1.value;
        v.conduction[i2] = c2.value;
        v.conductionSlope[i1] = c1.slope;
        v.conductionSlope[i2] = c2.slope;
        v.x[i1] = std::max(0.0, x1 - dx1);
        v.x[i2] = std::max(0.0, x2 - dx2);
        if (std::max(std::abs(dx1), std::abs(dx2)) < TubeSolve::tolerance)
            break;
    }
}

void solveTubePairsInTwoLanes(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
#if BRIVANE_MU_LANES
    // Side A in the low lane, side B in the high one; one register per tube.
    using namespace lanes;
    const auto firstTubes = [](const double* lanes) { return _mm_load_pd(lanes); };
    const auto secondTubes = [](const double* lanes) { return _mm_load_pd(lanes + 2); };
    const Pair zd = firstTubes(v.xWeight), zc = secondTubes(v.xWeight);
    const Pair ar1 = firstTubes(v.ar), ar2 = secondTubes(v.ar);
    const Pair rest1 = firstTubes(v.rest), rest2 = secondTubes(v.rest);
    const Pair pr1 = firstTubes(v.pr), pr2 = secondTubes(v.pr), pm = firstTubes(v.pm);
    const Pair pd1 = firstTubes(v.pd), pd2 = secondTubes(v.pd);
    const Pair gd1 = firstTubes(v.gd), gd2 = secondTubes(v.gd);
    const Pair one = broadcast(1.0), zero = _mm_setzero_pd(), tolerance = broadcast(TubeSolve::tolerance);
    const Pair absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));

    Pair x1 = firstTubes(v.x), x2 = secondTubes(v.x);
    Pair grid1 = firstTubes(v.grid), grid2 = secondTubes(v.grid);
    ValueAndSlope c1{firstTubes(v.conduction), firstTubes(v.conductionSlope)};
    ValueAndSlope c2{secondTubes(v.conduction), secondTubes(v.conductionSlope)};
    Pair active = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (int pass = 0; pass < TubeSolve::maxPasses; ++pass)
    {
        const Pair g1 = _mm_sub_pd(_mm_sub_pd(gd1, _mm_mul_pd(zd, x1)), _mm_mul_pd(zc, x2));
        const Pair g2 = _mm_sub_pd(_mm_sub_pd(gd2, _mm_mul_pd(zc, x1)), _mm_mul_pd(zd, x2));
        const ValueAndSlope n1 = conductingGrid(t, g1);
        const ValueAndSlope n2 = conductingGrid(t, g2);
        const Pair p1 = _mm_sub_pd(_mm_sub_pd(pd1, _mm_mul_pd(pr1, x1)), _mm_mul_pd(pm, x2));
        const Pair p2 = _mm_sub_pd(_mm_sub_pd(pd2, _mm_mul_pd(pr2, x2)), _mm_mul_pd(pm, x1));
        const Tube tube1 = evaluateTube(t, plateConstant, n1.value, p1);
        const Tube tube2 = evaluateTube(t, plateConstant, n2.value, p2);

        const Pair e1 = _mm_sub_pd(_mm_sub_pd(x1, _mm_mul_pd(ar1, tube1.current)), rest1);
        const Pair e2 = _mm_sub_pd(_mm_sub_pd(x2, _mm_mul_pd(ar2, tube2.current)), rest2);
        const Pair sg1 = _mm_mul_pd(_mm_mul_pd(ar1, tube1.gridSlope), n1.slope);
        const Pair sp1 = _mm_mul_pd(ar1, tube1.plateSlope);
        const Pair sg2 = _mm_mul_pd(_mm_mul_pd(ar2, tube2.gridSlope), n2.slope);
        const Pair sp2 = _mm_mul_pd(ar2, tube2.plateSlope);
        const Pair j11 = _mm_add_pd(_mm_add_pd(one, _mm_mul_pd(sg1, zd)), _mm_mul_pd(sp1, pr1));
        const Pair j12 = _mm_add_pd(_mm_mul_pd(sg1, zc), _mm_mul_pd(sp1, pm));
        const Pair j22 = _mm_add_pd(_mm_add_pd(one, _mm_mul_pd(sg2, zd)), _mm_mul_pd(sp2, pr2));
        const Pair j21 = _mm_add_pd(_mm_mul_pd(sg2, zc), _mm_mul_pd(sp2, pm));
        const Pair det = _mm_sub_pd(_mm_mul_pd(j11, j22), _mm_mul_pd(j12, j21));
        const Pair dx1 = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(j22, e1), _mm_mul_pd(j12, e2)), det);
        const Pair dx2 = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(j11, e2), _mm_mul_pd(j21, e1)), det);

        // Only the lanes still iterating take the pass.
        grid1 = select(active, g1, grid1);
        grid2 = select(active, g2, grid2);
        c1 = {select(active, n1.value, c1.value), select(active, n1.slope, c1.slope)};
        c2 = {select(active, n2.value, c2.value), select(active, n2.slope, c2.slope)};
        // std::max(0, x) is x > 0 ? x : 0.
        x1 = select(active, _mm_max_pd(_mm_sub_pd(x1, dx1), zero), x1);
        x2 = select(active, _mm_max_pd(_mm_sub_pd(x2, dx2), zero), x2);
        // std::max(a, b) is a < b ? b : a, so a not-a-number a keeps the lane going.
        const Pair largest = _mm_max_pd(_mm_and_pd(dx2, absMask), _mm_and_pd(dx1, absMask));
        active = _mm_andnot_pd(_mm_cmplt_pd(largest, tolerance), active);
        if (_mm_movemask_pd(active) == 0)
            break;
    }

    _mm_store_pd(v.x, x1);
    _mm_store_pd(v.x + 2, x2);
    _mm_store_pd(v.grid, grid1);
    _mm_store_pd(v.grid + 2, grid2);
    _mm_store_pd(v.conduction, c1.value);
    _mm_store_pd(v.conduction + 2, c2.value);
    _mm_store_pd(v.conductionSlope, c1.slope);
    _mm_store_pd(v.conductionSlope + 2, c2.slope);
#else
    solveTubes(t, plateConstant, v, 0);
    solveTubes(t, plateConstant, v, 1);
#endif
}

#if BRIVANE_MU_WIDE_SOLVE
const bool wideTubeSolveAvailable = processorHasAvx2 && processorHasFma;

namespace
{
// Four lanes: tube 1 of sides A and B in the low half, tube 2 of both in the high half. The
// functions repeat lanes:: per lane, operation for operation.
using Quad = __m256d;

struct ValueAndSlope4
{
    Quad value;
    Quad slope;
};

BRIVANE_MU_WIDE inline Quad broadcast4(double x) noexcept
{
    return _mm256_set1_pd(x);
}

BRIVANE_MU_WIDE inline Quad halves(__m128d lowHalf, __m128d highHalf) noexcept
{
    return _mm256_set_m128d(highHalf, lowHalf);
}

BRIVANE_MU_WIDE inline Quad select4(Quad mask, Quad a, Quad b) noexcept
{
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

BRIVANE_MU_WIDE inline Quad swapHalves(Quad x) noexcept
{
    return _mm256_permute2f128_pd(x, x, 0x01);
}

BRIVANE_MU_WIDE inline ValueAndSlope4 valueAndSlope4(const Tables::Curve& curve, Quad x) noexcept
{
    Quad position = _mm256_fmadd_pd(x, broadcast4(curve.scale), broadcast4(curve.offset));
    position = _mm256_and_pd(_mm256_cmp_pd(position, _mm256_setzero_pd(), _CMP_GT_OQ), position);
    position = _mm256_min_pd(position, broadcast4((double)curve.segments - 1e-9));
    const __m128i segment = _mm256_cvttpd_epi32(position);
    const Quad t = _mm256_sub_pd(position, _mm256_cvtepi32_pd(segment));

    // Each lane's four coefficients, transposed into one register per power.
    const double* c = curve.coefficients.data();
    const Quad r0 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(segment));
    const Quad r1 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 1));
    const Quad r2 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 2));
    const Quad r3 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 3));
    const Quad even01 = _mm256_unpacklo_pd(r0, r1), odd01 = _mm256_unpackhi_pd(r0, r1);
    const Quad even23 = _mm256_unpacklo_pd(r2, r3), odd23 = _mm256_unpackhi_pd(r2, r3);
    const Quad c0 = _mm256_permute2f128_pd(even01, even23, 0x20);
    const Quad c2 = _mm256_permute2f128_pd(even01, even23, 0x31);
    const Quad c1 = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    const Quad c3 = _mm256_permute2f128_pd(odd01, odd23, 0x31);

    const Quad value = _mm256_add_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c3, t), c2), t), c1), t), c0);
    const Quad slopeInner = _mm256_add_pd(_mm256_mul_pd(broadcast4(2.0), c2),
                                          _mm256_mul_pd(_mm256_mul_pd(broadcast4(3.0), t), c3));
    const Quad slope =
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(slopeInner, t), c1), broadcast4(curve.scale));
    return {value, slope};
}

BRIVANE_MU_WIDE inline ValueAndSlope4 conductingGrid4(const Tables& tables, Quad grid) noexcept
{
    const Quad below = _mm256_cmp_pd(grid, broadcast4(tables.pairC[0]), _CMP_LE_OQ);
    const Quad one = broadcast4(1.0);
    if (_mm256_movemask_pd(below) == 0xf)
        return {grid, one};
    const ValueAndSlope4 c = valueAndSlope4(tables.curves[Tables::conductionCurve], grid);
    return {select4(below, grid, c.value), select4(below, one, c.slope)};
}

struct Tube4
{
    Quad current;
    Quad gridSlope;
    Quad plateSlope;
};

BRIVANE_MU_WIDE inline Tube4 evaluateTube4(const Tables& tables, double k, Quad grid, Quad plate) noexcept
{
    const Quad one = broadcast4(1.0);
    const Quad currentScale = broadcast4(tables.pairA[0]);
    const Quad q = _mm256_max_pd(plate, one);
    const ValueAndSlope4 p = valueAndSlope4(tables.curves[Tables::plateCurve], q);
    const Quad r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(q, q), broadcast4(k)));
    const ValueAndSlope4 g = valueAndSlope4(tables.curves[Tables::gridCurve], _mm256_div_pd(grid, r));
    const Quad scaledPlate = _mm256_mul_pd(p.value, currentScale);
    Tube4 out;
    out.current = _mm256_mul_pd(scaledPlate, g.value);
    out.gridSlope = _mm256_div_pd(_mm256_mul_pd(scaledPlate, g.slope), r);
    const Quad cross = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(g.slope, p.value), grid), q),
                                     _mm256_mul_pd(_mm256_mul_pd(r, r), r));
    const Quad slope = _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(p.slope, g.value), cross), currentScale);
    out.plateSlope = _mm256_andnot_pd(_mm256_cmp_pd(plate, one, _CMP_LT_OQ), slope);
    return out;
}

} // namespace

BRIVANE_MU_WIDE void solveTubePairsInFourLanes(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
    const Quad gd = _mm256_load_pd(v.gd);
    const Quad zx1 = _mm256_load_pd(v.xWeight), zx2 = _mm256_load_pd(v.partnerWeight);
    // zd and zc of both sides in both halves, for the Jacobian.
    const Quad zd = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(v.xWeight));
    const Quad zc = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(v.xWeight + 2));
    const Quad pd = _mm256_load_pd(v.pd), pr = _mm256_load_pd(v.pr), pm = _mm256_load_pd(v.pm);
    const Quad ar = _mm256_load_pd(v.ar), rest = _mm256_load_pd(v.rest);
    const Quad one = broadcast4(1.0), zero = _mm256_setzero_pd();
    const __m128d tolerance = _mm_set1_pd(TubeSolve::tolerance);
    const Quad absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));

    Quad x = _mm256_load_pd(v.x);
    Quad grid = _mm256_load_pd(v.grid);
    ValueAndSlope4 c{_mm256_load_pd(v.conduction), _mm256_load_pd(v.conductionSlope)};
    __m128d active = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (int pass = 0; pass < TubeSolve::maxPasses; ++pass)
    {
        const Quad x1 = _mm256_permute2f128_pd(x, x, 0x00), x2 = _mm256_permute2f128_pd(x, x, 0x11);
        const Quad g = _mm256_sub_pd(_mm256_sub_pd(gd, _mm256_mul_pd(zx1, x1)), _mm256_mul_pd(zx2, x2));
        const ValueAndSlope4 n = conductingGrid4(t, g);
        const Quad p =
            _mm256_sub_pd(_mm256_sub_pd(pd, _mm256_mul_pd(pr, x)), _mm256_mul_pd(pm, swapHalves(x)));
        const Tube4 tube = evaluateTube4(t, plateConstant, n.value, p);

        const Quad e = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(ar, tube.current)), rest);
        const Quad sg = _mm256_mul_pd(_mm256_mul_pd(ar, tube.gridSlope), n.slope);
        const Quad sp = _mm256_mul_pd(ar, tube.plateSlope);
        // j11 and j22, then j12 and j21.
        const Quad diagonal = _mm256_add_pd(_mm256_add_pd(one, _mm256_mul_pd(sg, zd)), _mm256_mul_pd(sp, pr));
        const Quad across = _mm256_add_pd(_mm256_mul_pd(sg, zc), _mm256_mul_pd(sp, pm));
        const __m128d j11 = _mm256_castpd256_pd128(diagonal), j22 = _mm256_extractf128_pd(diagonal, 1);
        const __m128d j12 = _mm256_castpd256_pd128(across), j21 = _mm256_extractf128_pd(across, 1);
        const __m128d det = _mm_sub_pd(_mm_mul_pd(j11, j22), _mm_mul_pd(j12, j21));
        // dx1 = (j22 e1 - j12 e2) / det, dx2 = (j11 e2 - j21 e1) / det.
        const Quad dx = _mm256_div_pd(
            _mm256_sub_pd(_mm256_mul_pd(swapHalves(diagonal), e), _mm256_mul_pd(across, swapHalves(e))),
            halves(det, det));

        const Quad active4 = halves(active, active);
        grid = select4(active4, g, grid);
        c = {select4(active4, n.value, c.value), select4(active4, n.slope, c.slope)};
        x = select4(active4, _mm256_max_pd(_mm256_sub_pd(x, dx), zero), x);
        const Quad size = _mm256_and_pd(dx, absMask);
        const __m128d largest = _mm_max_pd(_mm256_extractf128_pd(size, 1), _mm256_castpd256_pd128(size));
        active = _mm_andnot_pd(_mm_cmplt_pd(largest, tolerance), active);
        if (_mm_movemask_pd(active) == 0)
            break;
    }

    _mm256_store_pd(v.x, x);
    _mm256_store_pd(v.grid, grid);
    _mm256_store_pd(v.conduction, c.value);
    _mm256_store_pd(v.conductionSlope, c.slope);
}
#else
const bool wideTubeSolveAvailable = false;

void solveTubePairsInFourLanes(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
    solveTubePairsInTwoLanes(t, plateConstant, v);
}
#endif

void solveTubePairs(const Tables& t, double plateConstant, TubeSolve& v) noexcept
{
    if (wideTubeSolveAvailable)
        solveTubePairsInFourLanes(t, plateConstant, v);
    else
        solveTubePairsInTwoLanes(t, plateConstant, v);
}

} // namespace brivane::mu
