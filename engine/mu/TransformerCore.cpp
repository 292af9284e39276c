#include "engine/mu/TransformerCore.h"

#include "engine/mu/Processor.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if BRIVANE_MU_PROCESSOR_CHECKS
#include <immintrin.h>
#define BRIVANE_MU_WIDE_ELEMENTS 1
#endif

namespace brivane::mu
{
namespace
{
#if BRIVANE_MU_WIDE_ELEMENTS
// The relaxation elements of TransformerCore::advance, elements k and k + 1 of both sides in
// one 256-bit register; each side's sums still take the elements in order.
__attribute__((target("avx"))) void relaxWide(const double* limits, const double* weights,
                                              const double* weightDecays, double* states, double fluxA,
                                              double fluxB, double decay, double* elements,
                                              double* slopes) noexcept
{
    const __m256d fluxes = _mm256_set_pd(fluxB, fluxA, fluxB, fluxA);
    const __m256d decays = _mm256_set1_pd(decay);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    __m128d elementSum = _mm_setzero_pd();
    __m128d slopeSum = _mm_setzero_pd();
    for (std::size_t k = 0; k < 2 * (std::size_t)TransformerCore::elementCount; k += 4)
    {
        const __m256d limit = _mm256_loadu_pd(limits + k);
        const __m256d lower = _mm256_xor_pd(limit, signBit);
        const __m256d u = _mm256_add_pd(_mm256_loadu_pd(states + k), fluxes);
        const __m256d c = _mm256_min_pd(limit, _mm256_max_pd(lower, u));
        const __m256d next = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(u, c), decays), c);
        _mm256_storeu_pd(states + k, next);
        const __m256d w = _mm256_loadu_pd(weights + k);
        const __m256d weighted = _mm256_mul_pd(w, next);
        // Inside its limit an element adds w times 1, outside w times the decay.
        const __m256d inside = _mm256_cmp_pd(_mm256_andnot_pd(signBit, u), limit, _CMP_LT_OS);
        const __m256d slope = _mm256_or_pd(_mm256_and_pd(inside, w),
                                           _mm256_andnot_pd(inside, _mm256_loadu_pd(weightDecays + k)));
        elementSum = _mm_add_pd(elementSum, _mm256_castpd256_pd128(weighted));
        elementSum = _mm_add_pd(elementSum, _mm256_extractf128_pd(weighted, 1));
        slopeSum = _mm_add_pd(slopeSum, _mm256_castpd256_pd128(slope));
        slopeSum = _mm_add_pd(slopeSum, _mm256_extractf128_pd(slope, 1));
    }
    _mm_storeu_pd(elements, elementSum);
    _mm_storeu_pd(slopes, slopeSum);
}
#endif
} // namespace

const Tables::Curve TransformerCore::defaultLaw{};

TransformerCore::Design TransformerCore::design(const Circuit& circuit, double period) noexcept
{
    Design d;
    const double c = std::clamp(circuit.coreReversibility, 0.0, 0.999);
    d.fluxScale = 1.0 / circuit.coreSaturation;
    d.fieldScale = 1.0 / circuit.coreShape;
    d.coupling = circuit.coreCoupling;
    d.reversibility = c;
    d.relaxationOn = c > 0.0;
    d.decay = circuit.coreRelaxationTime > 0.0 ? std::exp(-period / circuit.coreRelaxationTime) : 0.0;

    // Element limits spread logarithmically over +-3 spreads; weights follow a tabulated log law.
    std::array<double, elementCount> w{};
    double total = 0.0;
    for (int i = 0; i < elementCount; ++i)
    {
        const double u = 6.0 * i / 23.0 - 3.0;
        const double t = std::clamp((u + 3.0) / 6.0 * 6.0, 0.0, 6.0);
        const int k = std::min((int)t, 5);
        const double logWeight =
            circuit.coreWeightLaw[k] + (circuit.coreWeightLaw[k + 1] - circuit.coreWeightLaw[k]) * (t - k);
        w[(std::size_t)i] = std::exp(logWeight);
        total += w[(std::size_t)i];
        d.thresholds[(std::size_t)i] =
            circuit.coreSaturation * circuit.coreThresholdBase * std::exp(u * circuit.coreThresholdSpread);
    }
    for (std::size_t i = 0; i < (std::size_t)elementCount; ++i)
        d.weightShares[i] = w[i] / total;

    // Langevin slope 1/3 at rest, with the mean-field coupling: the anhysteretic part alone
    // gives (1 - c) of the winding's small-signal inverse inductance.
    const double s = d.fieldScale / 3.0;
    d.chi = (s / (1.0 - circuit.coreCoupling * s) + 1.0) * circuit.coreSaturation * (1.0 - c);
    return d;
}

void TransformerCore::setDesign(const Design& d) noexcept
{
    fluxScale = d.fluxScale;
    fieldScale = d.fieldScale;
    coupling = d.coupling;
    decay = d.decay;
    relaxationOn = d.relaxationOn;
    thresholds = d.thresholds;
    reversibility = d.reversibility;
    chi = d.chi;
    weightShares = d.weightShares;
#if BRIVANE_MU_WIDE_ELEMENTS
    wideElements = processorHasAvx;
#endif
    updateElementTerms();
}

void TransformerCore::updateElementTerms() noexcept
{
    for (std::size_t k = 0; k < (std::size_t)elementCount; ++k)
        for (std::size_t n = 0; n < 2; ++n)
        {
            pairedLimits[k][n] = thresholds[k];
            weightDecays[k][n] = weights[k][n] * decay;
        }
}

void TransformerCore::setWindingScale(int side, double g) noexcept
{
    const auto n = (std::size_t)side;
    const double old = windingScale[n];
    windingScale[n] = g;
    currentScale[n] = chi / g;
    for (std::size_t j = 0; j < (std::size_t)elementCount; ++j)
        weights[j][n] = reversibility / g * weightShares[j];
    updateElementTerms();

    const double r = old > 0.0 ? g / old : 1.0;
    if (r != 1.0)
    {
        field[n] *= r;
        for (auto& state : states)
            state[n] *= r;
        incremental[n] /= r;
        inverseInductance[n] /= r;
    }
}

void TransformerCore::settle(int side, double current) noexcept
{
    const auto n = (std::size_t)side;
    const double h = current / currentScale[n];
    double m = 0.0, slope = 0.0;
    // Contracts by about coupling * fieldScale / 3 per pass.
    for (int pass = 0; pass < 60; ++pass)
    {
        const auto l = magnetisationLaw(*law, (coupling * m + h) * fieldScale);
        m = l.value;
        slope = l.slope;
    }
    const double s = slope * fieldScale;
    field[n] = h;
    magnetisation[n] = m;
    incremental[n] = (1.0 - coupling * s) * (fluxScale * currentScale[n]) / ((1.0 - coupling) * s + 1.0);

    double weightSum = 0.0;
    for (std::size_t k = 0; k < (std::size_t)elementCount; ++k)
    {
        states[k][n] = 0.0;
        weightSum += weights[k][n];
    }
    magnetizingCurrent[n] = h * currentScale[n];
    inverseInductance[n] = weightSum + incremental[n];
}

void TransformerCore::advance(double fluxA, double fluxB) noexcept
{
    const double flux[2] = {fluxA, fluxB};
    for (std::size_t n = 0; n < 2; ++n)
    {
        const double dH = flux[n] * fluxScale;
        if (dH == 0.0 || std::isnan(dH))
            continue;
        const double s =
            magnetisationLaw(*law, (coupling * magnetisation[n] + field[n]) * fieldScale).slope * fieldScale;
        const double q = 1.0 / ((1.0 - coupling) * s + 1.0);
        const double dM = s * q * dH;
        magnetisation[n] += dM;
        field[n] += dH - dM;
        incremental[n] = (1.0 - coupling * s) * (currentScale[n] * fluxScale) * q;
    }

#if defined(__SSE2__)
    // Both sides in the two lanes of one register: each lane does the scalar operations in
    // their order, so the sums are the same as side by side.
    __m128d elementSum = _mm_setzero_pd();
    __m128d slopeSum = _mm_setzero_pd();
#if BRIVANE_MU_WIDE_ELEMENTS
    if (relaxationOn && !wideElements)
#else
    if (relaxationOn)
#endif
    {
        const __m128d fluxes = _mm_set_pd(fluxB, fluxA);
        const __m128d decays = _mm_set1_pd(decay);
        const __m128d ones = _mm_set1_pd(1.0);
        const __m128d signBit = _mm_set1_pd(-0.0);
        for (std::size_t k = 0; k < (std::size_t)elementCount; ++k)
        {
            const __m128d limit = _mm_set1_pd(thresholds[k]);
            const __m128d lower = _mm_set1_pd(-thresholds[k]);
            const __m128d u = _mm_add_pd(_mm_loadu_pd(states[k].data()), fluxes);
            // std::clamp is min(max(u, lower), limit); these two instructions keep u when it
            // ties or is not-a-number, as std::max and std::min do.
            const __m128d c = _mm_min_pd(limit, _mm_max_pd(lower, u));
            const __m128d next = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(u, c), decays), c);
            _mm_storeu_pd(states[k].data(), next);
            const __m128d w = _mm_loadu_pd(weights[k].data());
            elementSum = _mm_add_pd(elementSum, _mm_mul_pd(w, next));
            const __m128d inside = _mm_cmplt_pd(_mm_andnot_pd(signBit, u), limit);
            const __m128d slope = _mm_or_pd(_mm_and_pd(inside, ones), _mm_andnot_pd(inside, decays));
            slopeSum = _mm_add_pd(slopeSum, _mm_mul_pd(w, slope));
        }
    }

    double elements[2], slopes[2];
    _mm_storeu_pd(elements, elementSum);
    _mm_storeu_pd(slopes, slopeSum);
#if BRIVANE_MU_WIDE_ELEMENTS
    if (relaxationOn && wideElements)
        relaxWide(pairedLimits[0].data(), weights[0].data(), weightDecays[0].data(), states[0].data(), fluxA,
                  fluxB, decay, elements, slopes);
#endif
#else
    double elements[2] = {0.0, 0.0};
    double slopes[2] = {0.0, 0.0};
    if (relaxationOn)
    {
        for (std::size_t k = 0; k < (std::size_t)elementCount; ++k)
        {
            const double limit = thresholds[k];
            for (std::size_t n = 0; n < 2; ++n)
            {
                const double u = states[k][n] + flux[n];
                const double c = std::clamp(u, -limit, limit);
                const double next = (u - c) * decay + c;
                states[k][n] = next;
                elements[n] += weights[k][n] * next;
                slopes[n] += weights[k][n] * (std::abs(u) < limit ? 1.0 : decay);
            }
        }
    }
#endif
    for (std::size_t n = 0; n < 2; ++n)
    {
        magnetizingCurrent[n] = field[n] * currentScale[n] + elements[n];
        inverseInductance[n] = incremental[n] + slopes[n];
    }
}

} // namespace brivane::mu
