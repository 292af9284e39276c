#pragma once

#include "engine/mu/Processor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define BRIVANE_MU_LANES 1
#endif
#if BRIVANE_MU_PROCESSOR_CHECKS
#include <immintrin.h>
// Four lanes run where the processor has 256-bit instructions with fused multiply-add, checked
// once; the build's baseline stays what it is.
#define BRIVANE_MU_FOUR_LANES 1
#define BRIVANE_MU_WIDE inline __attribute__((target("avx2,fma")))
// A function that runs four-lane code: built for those instructions and called only after the
// check, it takes the whole law into its own body (the laws themselves are built for any width).
#define BRIVANE_MU_WIDE_FUNCTION __attribute__((target("avx2,fma"), flatten))
#endif

// The laws written once for every width are inlined into the function that runs them.
#define BRIVANE_MU_LANE_INLINE inline __attribute__((always_inline))

// Lane values: one double, or two or four side by side. Every operation does per lane exactly
// the IEEE operation of the scalar one, so each lane's bits are those of the scalar form.
// max(a, b) is a > b ? a : b and min(a, b) is a < b ? a : b, the order the vector instructions
// take: a not-a-number a gives b.
namespace brivane::mu::lanes
{

// a b + c rounded once. The instruction and the library give the same bits; only the cost differs:
// a generic x86-64 build checks the processor once instead of calling the library every time.
BRIVANE_MU_LANE_INLINE double fusedMultiplyAdd(double a, double b, double c) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__FMA__)
    if (processorHasFma)
    {
        asm("vfmadd231sd %2, %1, %0" : "+x"(c) : "x"(a), "x"(b));
        return c;
    }
#endif
    return std::fma(a, b, c);
}

BRIVANE_MU_LANE_INLINE double max(double a, double b) noexcept
{
    return a > b ? a : b;
}
BRIVANE_MU_LANE_INLINE double min(double a, double b) noexcept
{
    return a < b ? a : b;
}
BRIVANE_MU_LANE_INLINE double select(bool mask, double a, double b) noexcept
{
    return mask ? a : b;
}
// x where the mask holds, +0 elsewhere; and the other way round.
BRIVANE_MU_LANE_INLINE double keepWhere(bool mask, double x) noexcept
{
    return mask ? x : 0.0;
}
BRIVANE_MU_LANE_INLINE double zeroWhere(bool mask, double x) noexcept
{
    return mask ? 0.0 : x;
}
BRIVANE_MU_LANE_INLINE bool zeroWhere(bool mask, bool x) noexcept
{
    return mask ? false : x;
}
BRIVANE_MU_LANE_INLINE bool less(double a, double b) noexcept
{
    return a < b;
}
BRIVANE_MU_LANE_INLINE bool lessOrEqual(double a, double b) noexcept
{
    return a <= b;
}
BRIVANE_MU_LANE_INLINE bool greater(double a, double b) noexcept
{
    return a > b;
}
BRIVANE_MU_LANE_INLINE bool allOf(bool mask) noexcept
{
    return mask;
}
BRIVANE_MU_LANE_INLINE bool noneOf(bool mask) noexcept
{
    return !mask;
}
BRIVANE_MU_LANE_INLINE double sqrt(double x) noexcept
{
    return std::sqrt(x);
}
BRIVANE_MU_LANE_INLINE double abs(double x) noexcept
{
    return std::abs(x);
}

// The four cubic coefficients of each lane's segment and the position within it.
template <typename V> struct Cubic
{
    V t, c0, c1, c2, c3;
};

// The segment at each lane's position (not negative, below the segment count) of curve
// coefficients laid out four per segment.
BRIVANE_MU_LANE_INLINE Cubic<double> gatherCubic(const double* coefficients, double position) noexcept
{
    const auto s = (int32_t)position;
    const double* c = coefficients + 4 * (std::ptrdiff_t)s;
    return {position - (double)s, c[0], c[1], c[2], c[3]};
}

#if BRIVANE_MU_LANES
// Two lanes: side A low, side B high. Comparisons give lanes of all ones or all zeros.
struct Two
{
    __m128d v;

    Two() noexcept = default;
    Two(__m128d x) noexcept : v(x) {}
    explicit Two(double x) noexcept : v(_mm_set1_pd(x)) {}
    static Two of(double low, double high) noexcept { return _mm_set_pd(high, low); }
    static Two load(const double* p) noexcept { return _mm_loadu_pd(p); }
    void store(double* p) const noexcept { _mm_storeu_pd(p, v); }
    double low() const noexcept { return _mm_cvtsd_f64(v); }
    double high() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

BRIVANE_MU_LANE_INLINE Two operator+(Two a, Two b) noexcept
{
    return _mm_add_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two operator-(Two a, Two b) noexcept
{
    return _mm_sub_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two operator*(Two a, Two b) noexcept
{
    return _mm_mul_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two operator/(Two a, Two b) noexcept
{
    return _mm_div_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two max(Two a, Two b) noexcept
{
    return _mm_max_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two min(Two a, Two b) noexcept
{
    return _mm_min_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two select(Two mask, Two a, Two b) noexcept
{
    return _mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v));
}
BRIVANE_MU_LANE_INLINE Two keepWhere(Two mask, Two x) noexcept
{
    return _mm_and_pd(mask.v, x.v);
}
BRIVANE_MU_LANE_INLINE Two zeroWhere(Two mask, Two x) noexcept
{
    return _mm_andnot_pd(mask.v, x.v);
}
BRIVANE_MU_LANE_INLINE Two less(Two a, Two b) noexcept
{
    return _mm_cmplt_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two lessOrEqual(Two a, Two b) noexcept
{
    return _mm_cmple_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE Two greater(Two a, Two b) noexcept
{
    return _mm_cmpgt_pd(a.v, b.v);
}
BRIVANE_MU_LANE_INLINE bool allOf(Two mask) noexcept
{
    return _mm_movemask_pd(mask.v) == 3;
}
BRIVANE_MU_LANE_INLINE bool noneOf(Two mask) noexcept
{
    return _mm_movemask_pd(mask.v) == 0;
}
BRIVANE_MU_LANE_INLINE Two sqrt(Two x) noexcept
{
    return _mm_sqrt_pd(x.v);
}
BRIVANE_MU_LANE_INLINE Two abs(Two x) noexcept
{
    return _mm_andnot_pd(_mm_set1_pd(-0.0), x.v);
}
BRIVANE_MU_LANE_INLINE Two fusedMultiplyAdd(Two a, Two b, Two c) noexcept
{
#if defined(__FMA__)
    return _mm_fmadd_pd(a.v, b.v, c.v);
#else
#if defined(__GNUC__)
    if (processorHasFma)
    {
        asm("vfmadd231pd %2, %1, %0" : "+x"(c.v) : "x"(a.v), "x"(b.v));
        return c;
    }
#endif
    return Two::of(std::fma(a.low(), b.low(), c.low()), std::fma(a.high(), b.high(), c.high()));
#endif
}

BRIVANE_MU_LANE_INLINE Cubic<Two> gatherCubic(const double* coefficients, Two position) noexcept
{
    const __m128i segment = _mm_cvttpd_epi32(position.v);
    const double* a = coefficients + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(segment);
    const double* b = coefficients + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(_mm_shuffle_epi32(segment, 1));
    return {position - Two(_mm_cvtepi32_pd(segment)), _mm_loadh_pd(_mm_load_sd(a), b),
            _mm_loadh_pd(_mm_load_sd(a + 1), b + 1), _mm_loadh_pd(_mm_load_sd(a + 2), b + 2),
            _mm_loadh_pd(_mm_load_sd(a + 3), b + 3)};
}
#endif

#if BRIVANE_MU_FOUR_LANES
// Four lanes, only inside functions built for 256-bit instructions (BRIVANE_MU_WIDE).
struct Four
{
    __m256d v;

    Four() noexcept = default;
    BRIVANE_MU_WIDE Four(__m256d x) noexcept : v(x) {}
    BRIVANE_MU_WIDE explicit Four(double x) noexcept : v(_mm256_set1_pd(x)) {}
    BRIVANE_MU_WIDE static Four halves(Two low, Two high) noexcept { return _mm256_set_m128d(high.v, low.v); }
    BRIVANE_MU_WIDE static Four load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    BRIVANE_MU_WIDE void store(double* p) const noexcept { _mm256_storeu_pd(p, v); }
    BRIVANE_MU_WIDE Two lowHalf() const noexcept { return _mm256_castpd256_pd128(v); }
    BRIVANE_MU_WIDE Two highHalf() const noexcept { return _mm256_extractf128_pd(v, 1); }
};

BRIVANE_MU_WIDE Four operator+(Four a, Four b) noexcept
{
    return _mm256_add_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four operator-(Four a, Four b) noexcept
{
    return _mm256_sub_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four operator*(Four a, Four b) noexcept
{
    return _mm256_mul_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four operator/(Four a, Four b) noexcept
{
    return _mm256_div_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four max(Four a, Four b) noexcept
{
    return _mm256_max_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four min(Four a, Four b) noexcept
{
    return _mm256_min_pd(a.v, b.v);
}
BRIVANE_MU_WIDE Four select(Four mask, Four a, Four b) noexcept
{
    return _mm256_or_pd(_mm256_and_pd(mask.v, a.v), _mm256_andnot_pd(mask.v, b.v));
}
BRIVANE_MU_WIDE Four keepWhere(Four mask, Four x) noexcept
{
    return _mm256_and_pd(mask.v, x.v);
}
BRIVANE_MU_WIDE Four zeroWhere(Four mask, Four x) noexcept
{
    return _mm256_andnot_pd(mask.v, x.v);
}
BRIVANE_MU_WIDE Four less(Four a, Four b) noexcept
{
    return _mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ);
}
BRIVANE_MU_WIDE Four lessOrEqual(Four a, Four b) noexcept
{
    return _mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ);
}
BRIVANE_MU_WIDE Four greater(Four a, Four b) noexcept
{
    return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ);
}
BRIVANE_MU_WIDE bool allOf(Four mask) noexcept
{
    return _mm256_movemask_pd(mask.v) == 0xf;
}
BRIVANE_MU_WIDE bool noneOf(Four mask) noexcept
{
    return _mm256_movemask_pd(mask.v) == 0;
}
BRIVANE_MU_WIDE Four sqrt(Four x) noexcept
{
    return _mm256_sqrt_pd(x.v);
}
BRIVANE_MU_WIDE Four abs(Four x) noexcept
{
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v);
}
BRIVANE_MU_WIDE Four fusedMultiplyAdd(Four a, Four b, Four c) noexcept
{
    return _mm256_fmadd_pd(a.v, b.v, c.v);
}
// The two halves exchanged, and either half in both.
BRIVANE_MU_WIDE Four swapHalves(Four x) noexcept
{
    return _mm256_permute2f128_pd(x.v, x.v, 0x01);
}
BRIVANE_MU_WIDE Four lowHalfTwice(Four x) noexcept
{
    return _mm256_permute2f128_pd(x.v, x.v, 0x00);
}
BRIVANE_MU_WIDE Four highHalfTwice(Four x) noexcept
{
    return _mm256_permute2f128_pd(x.v, x.v, 0x11);
}

BRIVANE_MU_WIDE Cubic<Four> gatherCubic(const double* c, Four position) noexcept
{
    const __m128i segment = _mm256_cvttpd_epi32(position.v);
    // Each lane's four coefficients, transposed into one register per power.
    const __m256d r0 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_cvtsi128_si32(segment));
    const __m256d r1 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 1));
    const __m256d r2 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 2));
    const __m256d r3 = _mm256_loadu_pd(c + 4 * (std::ptrdiff_t)_mm_extract_epi32(segment, 3));
    const __m256d even01 = _mm256_unpacklo_pd(r0, r1), odd01 = _mm256_unpackhi_pd(r0, r1);
    const __m256d even23 = _mm256_unpacklo_pd(r2, r3), odd23 = _mm256_unpackhi_pd(r2, r3);
    return {position - Four(_mm256_cvtepi32_pd(segment)), _mm256_permute2f128_pd(even01, even23, 0x20),
            _mm256_permute2f128_pd(odd01, odd23, 0x20), _mm256_permute2f128_pd(even01, even23, 0x31),
            _mm256_permute2f128_pd(odd01, odd23, 0x31)};
}
#endif

} // namespace brivane::mu::lanes
