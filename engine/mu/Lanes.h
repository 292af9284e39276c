#pragma once

#include "engine/mu/Tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__FMA__)
#include <immintrin.h>
#endif
#define BRIVANE_MU_LANES 1

namespace brivane::mu::lanes
{

// Two doubles side by side (side A low, side B high). Every function does per lane exactly the
// IEEE operations of its scalar counterpart, in the same order, so each lane's bits are the same.
using Pair = __m128d;

inline Pair broadcast(double x) noexcept
{
    return _mm_set1_pd(x);
}

inline Pair pair(double a, double b) noexcept
{
    return _mm_set_pd(b, a);
}

inline double low(Pair x) noexcept
{
    return _mm_cvtsd_f64(x);
}

inline double high(Pair x) noexcept
{
    return _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
}

// mask ? a : b, lane by lane.
inline Pair select(Pair mask, Pair a, Pair b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

inline Pair fusedMultiplyAdd(Pair a, Pair b, Pair c) noexcept
{
#if defined(__FMA__)
    return _mm_fmadd_pd(a, b, c);
#else
#if defined(__GNUC__)
    if (processorHasFma)
    {
        asm("vfmadd231pd %2, %1, %0" : "+x"(c) : "x"(a), "x"(b));
        return c;
    }
#endif
    return pair(std::fma(low(a), low(b), low(c)), std::fma(high(a), high(b), high(c)));
#endif
}

struct ValueAndSlope
{
    Pair value;
    Pair slope;
};

// Tables::Curve::valueAndSlope in both lanes.
inline ValueAndSlope valueAndSlope(const Tables::Curve& curve, Pair x) noexcept
{
    Pair position = fusedMultiplyAdd(x, broadcast(curve.scale), broadcast(curve.offset));
    // position > 0 ? position : +0, not-a-number included.
    position = _mm_and_pd(_mm_cmpgt_pd(position, _mm_setzero_pd()), position);
    // position < last ? position : last.
    position = _mm_min_pd(position, broadcast((double)curve.segments - 1e-9));
    const __m128i segment = _mm_cvttpd_epi32(position);
    const Pair t = _mm_sub_pd(position, _mm_cvtepi32_pd(segment));
    const double* a = curve.coefficients.data() + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(segment);
    const double* b =
        curve.coefficients.data() + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(segment, 1));
    const Pair c0 = _mm_loadh_pd(_mm_load_sd(a), b);
    const Pair c1 = _mm_loadh_pd(_mm_load_sd(a + 1), b + 1);
    const Pair c2 = _mm_loadh_pd(_mm_load_sd(a + 2), b + 2);
    const Pair c3 = _mm_loadh_pd(_mm_load_sd(a + 3), b + 3);
    const Pair value =
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c3, t), c2), t), c1), t), c0);
    const Pair slopeInner =
        _mm_add_pd(_mm_mul_pd(broadcast(2.0), c2), _mm_mul_pd(_mm_mul_pd(broadcast(3.0), t), c3));
    const Pair slope = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(slopeInner, t), c1), broadcast(curve.scale));
    return {value, slope};
}

// conductingGrid in both lanes: the raw grid up to the threshold, the conduction curve above.
inline ValueAndSlope conductingGrid(const Tables& tables, Pair grid) noexcept
{
    const Pair below = _mm_cmple_pd(grid, broadcast(tables.pairC[0]));
    const Pair one = broadcast(1.0);
    if (_mm_movemask_pd(below) == 3)
        return {grid, one};
    const ValueAndSlope c = valueAndSlope(tables.curves[Tables::conductionCurve], grid);
    return {select(below, grid, c.value), select(below, one, c.slope)};
}

struct Tube
{
    Pair current;
    Pair gridSlope;
    Pair plateSlope;
};

// One tube of Tables::evaluateTubes in both lanes.
inline Tube evaluateTube(const Tables& tables, double k, Pair grid, Pair plate) noexcept
{
    const Pair one = broadcast(1.0);
    const Pair currentScale = broadcast(tables.pairA[0]);
    const Pair q = _mm_max_pd(plate, one); // plate > 1 ? plate : 1
    const ValueAndSlope p = valueAndSlope(tables.curves[Tables::plateCurve], q);
    const Pair r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(q, q), broadcast(k)));
    const ValueAndSlope g = valueAndSlope(tables.curves[Tables::gridCurve], _mm_div_pd(grid, r));
    const Pair scaledPlate = _mm_mul_pd(p.value, currentScale);
    Tube out;
    out.current = _mm_mul_pd(scaledPlate, g.value);
    out.gridSlope = _mm_div_pd(_mm_mul_pd(scaledPlate, g.slope), r);
    const Pair cross = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(g.slope, p.value), grid), q),
                                  _mm_mul_pd(_mm_mul_pd(r, r), r));
    const Pair slope = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(p.slope, g.value), cross), currentScale);
    out.plateSlope = _mm_andnot_pd(_mm_cmplt_pd(plate, one), slope);
    return out;
}

} // namespace brivane::mu::lanes

#endif
