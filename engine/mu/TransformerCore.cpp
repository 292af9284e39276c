#include "engine/mu/TransformerCore.h"

#include "engine/mu/Lanes.h"

#include <algorithm>
#include <cmath>

namespace brivane::mu
{
namespace
{
struct ElementSums
{
    double elements[2] = {0.0, 0.0};
    double slopes[2] = {0.0, 0.0};
};

#if BRIVANE_MU_LANES
using lanes::Two;

BRIVANE_MU_LANE_INLINE Two sumInOrder(Two sum, Two x) noexcept
{
    return sum + x;
}
BRIVANE_MU_LANE_INLINE Two negate(Two x) noexcept
{
    return _mm_xor_pd(x.v, _mm_set1_pd(-0.0));
}
#endif
#if BRIVANE_MU_FOUR_LANES
using lanes::Four;

// Elements k and k + 1 of both sides: k's terms first.
BRIVANE_MU_WIDE Two sumInOrder(Two sum, Four x) noexcept
{
    return sum + x.lowHalf() + x.highHalf();
}
BRIVANE_MU_WIDE Four negate(Four x) noexcept
{
    return _mm256_xor_pd(x.v, _mm256_set1_pd(-0.0));
}
#endif

#if BRIVANE_MU_LANES
// The relaxation elements: each holds its accumulated flux within +-L and lets the excess decay;
// arrays are [element][side]. Per side the sums take the elements in order, so every width gives the same
// bits. An element inside its limit adds its weight w to the slope, outside it w times the decay.
template <typename V>
BRIVANE_MU_LANE_INLINE void relax(const double* limits, const double* weights, const double* weightDecays,
                                  double* states, V fluxes, V decays, ElementSums& sums) noexcept
{
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    Two elements(0.0), slopes(0.0);
    for (std::size_t k = 0; k < 2 * (std::size_t)TransformerCore::elementCount; k += width)
    {
        const V limit = V::load(limits + k);
        const V u = V::load(states + k) + fluxes;
        // std::clamp(u, -limit, limit): u where it ties or is not-a-number.
        const V c = lanes::min(limit, lanes::max(negate(limit), u));
        const V next = (u - c) * decays + c;
        next.store(states + k);
        const V w = V::load(weights + k);
        elements = sumInOrder(elements, w * next);
        slopes = sumInOrder(slopes,
                            lanes::select(lanes::less(lanes::abs(u), limit), w, V::load(weightDecays + k)));
    }
    elements.store(sums.elements);
    slopes.store(sums.slopes);
}
#endif

ElementSums relaxInTwoLanes(const double* limits, const double* weights, const double* weightDecays,
                            double* states, double fluxA, double fluxB, double decay) noexcept
{
    ElementSums sums;
#if BRIVANE_MU_LANES
    relax(limits, weights, weightDecays, states, Two::of(fluxA, fluxB), Two(decay), sums);
#else
    const double flux[2] = {fluxA, fluxB};
    for (std::size_t k = 0; k < 2 * (std::size_t)TransformerCore::elementCount; ++k)
    {
        const std::size_t n = k % 2;
        const double u = states[k] + flux[n];
        const double c = std::clamp(u, -limits[k], limits[k]);
        const double next = (u - c) * decay + c;
        states[k] = next;
        sums.elements[n] += weights[k] * next;
        sums.slopes[n] += std::abs(u) < limits[k] ? weights[k] : weightDecays[k];
    }
#endif
    return sums;
}

#if BRIVANE_MU_FOUR_LANES
BRIVANE_MU_WIDE_FUNCTION ElementSums relaxInFourLanes(const double* limits, const double* weights,
                                                      const double* weightDecays, double* states,
                                                      double fluxA, double fluxB, double decay) noexcept
{
    ElementSums sums;
    relax(limits, weights, weightDecays, states, Four::halves(Two::of(fluxA, fluxB), Two::of(fluxA, fluxB)),
          Four(decay), sums);
    return sums;
}
#else
ElementSums relaxInFourLanes(const double* limits, const double* weights, const double* weightDecays,
                             double* states, double fluxA, double fluxB, double decay) noexcept
{
    return relaxInTwoLanes(limits, weights, weightDecays, states, fluxA, fluxB, decay);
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
#if BRIVANE_MU_FOUR_LANES
    wideElements = processorHasAvx2 && processorHasFma;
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
        // M follows the rescaled field onto its law here, where the magnetising current keeps
        // still, rather than in the next step's pull.
        magnetisation[n] = onLawAt(field[n]).value;
        for (auto& state : states)
            state[n] *= r;
        incremental[n] /= r;
        inverseInductance[n] /= r;
    }
}

Tables::ValueAndSlope TransformerCore::onLawAt(double h) const noexcept
{
    Tables::ValueAndSlope l{0.0, 0.0};
    // Contracts by about coupling * fieldScale / 3 per pass.
    for (int pass = 0; pass < 60; ++pass)
        l = magnetisationLaw(*law, (coupling * l.value + h) * fieldScale);
    return l;
}

void TransformerCore::settle(int side, double current) noexcept
{
    const auto n = (std::size_t)side;
    const double h = current / currentScale[n];
    const Tables::ValueAndSlope l = onLawAt(h);
    const double m = l.value;
    const double s = l.slope * fieldScale;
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
        const Tables::ValueAndSlope onLaw =
            magnetisationLaw(*law, (coupling * magnetisation[n] + field[n]) * fieldScale);
        const double s = onLaw.slope * fieldScale;
        const double q = 1.0 / ((1.0 - coupling) * s + 1.0);
        // The slope step alone lets M wander off its law, past saturation even, and the flux then
        // ramps for hours under a steady tone (DC at the output, the gain sinking); a Newton step
        // on M = L(x) at the same look-up, H + M kept, pulls it back and is 0 on the law.
        const double offLaw = (magnetisation[n] - onLaw.value) * q;
        const double dM = s * q * dH - offLaw;
        magnetisation[n] += dM;
        field[n] += dH - dM;
        incremental[n] = (1.0 - coupling * s) * (currentScale[n] * fluxScale) * q;
    }

    ElementSums sums;
    if (relaxationOn)
        sums = (wideElements ? relaxInFourLanes : relaxInTwoLanes)(pairedLimits[0].data(), weights[0].data(),
                                                                   weightDecays[0].data(), states[0].data(),
                                                                   fluxA, fluxB, decay);
    for (std::size_t n = 0; n < 2; ++n)
    {
        magnetizingCurrent[n] = field[n] * currentScale[n] + sums.elements[n];
        inverseInductance[n] = incremental[n] + sums.slopes[n];
    }
}

} // namespace brivane::mu
