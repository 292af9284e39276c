/*
 * Turns side-chain drives into a control voltage by stepping an RC network through time with the
 * trapezoidal rule. Rectifier and TimingNetwork hold constants worked out beforehand from the
 * circuit; advanceSideChain combines them with the SideChainState carried from step to step. The
 * step period is built into the network, so advanceSideChain must be given the same period.
 * Merging and splitting rewrite the states alone; the caller chooses the matching network.
 */
#include "engine/mu/SideChain.h"

#include <algorithm>
#include <cmath>

namespace brivane::mu
{

// Above 30 the dropped part, log(1 + e^-z), is below 1e-13; below -37, e^z is too small to change
// 1, and log(1 + e) equals e to double precision.
double softplus(double z) noexcept
{
    if (z > 30.0)
        return z;
    const double e = std::exp(z);
    return z < -37.0 ? e : std::log1p(e);
}

double softplusSlope(double z) noexcept
{
    if (z > 30.0)
        return 1.0 / (std::exp(-z) + 1.0);
    const double e = std::exp(z);
    return e / (e + 1.0);
}

// Well above the threshold the conductance tends to scale * slope, which is 1 /
// rectifierResistance. With the default constants rest is softplus(-6), about 0.0025.
Rectifier Rectifier::fromCircuit(const Circuit& k) noexcept
{
    Rectifier r;
    r.scale = k.rectifierSlope / k.rectifierResistance;
    r.slope = 1.0 / k.rectifierSlope;
    r.rest = softplus(-k.rectifierThreshold / k.rectifierSlope);
    r.threshold = k.rectifierThreshold;
    return r;
}

double Rectifier::current(double drive, double u) const noexcept
{
    if (!(u < drive))
        return 0.0;
    return scale * (softplus((drive - u - threshold) * slope) - rest);
}

TimingNetwork TimingNetwork::make(double capacitance, double resistance, double r1, double r2, double c1,
                                  double c2, double period) noexcept
{
    const double d = period / 2.0;
    TimingNetwork n;
    n.c = capacitance;
    n.gMain = 1.0 / resistance;
    n.branch1 = r1 > 0.0;
    n.branch2 = r2 > 0.0;
    // Trapezoidal companion of a series RC: the capacitor becomes d / C in series with R.
    if (n.branch1)
    {
        n.k1 = d / c1;
        n.g1 = 1.0 / (n.k1 + r1);
    }
    if (n.branch2)
    {
        n.k2 = d / c2;
        n.g2 = 1.0 / (n.k2 + r2);
    }
    n.h = (n.gMain + n.g1 + n.g2) * d + n.c;
    n.hInverse = 1.0 / n.h;
    return n;
}

// The factor tf scales the capacitances only. p is an unchecked index, one less than the 1 to 6 of
// the setting: p = 0 gives 2e-06 * 51900, about 0.104 s, at tf = 1.
TimingNetwork TimingNetwork::forPosition(const Circuit& k, int p, double tf, double period) noexcept
{
    return make(k.mainCapacitance[p] * tf, k.mainResistance[p], k.branch1Resistance[p],
                k.branch2Resistance[p], k.branch1Capacitance * tf, k.branch2Capacitance * tf, period);
}

namespace
{
double parallel(double a, double b) noexcept
{
    return a * b / (a + b);
}

// Two branches in parallel; a branch that only one side has keeps its own resistance.
double parallelBranch(double a, double b) noexcept
{
    return (a > 0.0 && b > 0.0) ? parallel(a, b) : std::max(a, b);
}
} // namespace

TimingNetwork TimingNetwork::linked(const Circuit& k, int pA, double tfA, int pB, double tfB,
                                    double period) noexcept
{
    // Indices 4 and 5 together give 50000 ohms for branch 1, and 100000 for branch 2, which index
    // 4 lacks.
    return make(k.mainCapacitance[pA] * tfA + k.mainCapacitance[pB] * tfB,
                parallel(k.mainResistance[pA], k.mainResistance[pB]),
                parallelBranch(k.branch1Resistance[pA], k.branch1Resistance[pB]),
                parallelBranch(k.branch2Resistance[pA], k.branch2Resistance[pB]),
                k.branch1Capacitance * tfA + k.branch1Capacitance * tfB,
                k.branch2Capacitance * tfA + k.branch2Capacitance * tfB, period);
}

void advanceSideChain(SideChainState& s, const TimingNetwork& n, const Rectifier& r, const double* drives,
                      int count, double x, double period) noexcept
{
    const double d = period / 2.0;
    const double hb1 = n.branch1 ? (n.k1 * s.i1 + s.vc1) * n.g1 : 0.0;
    const double hb2 = n.branch2 ? (n.k2 * s.i2 + s.vc2) * n.g2 : 0.0;

    double peak = 0.0;
    for (int j = 0; j < count; ++j)
        peak = std::max(peak, drives[j]);

    // The trapezoidal equations reduce to h * u = (x + w) * d + gHist, w being the rectifier
    // current; the first guess takes w as 0.
    const double gHist = n.c * s.controlVoltage + (s.iNet + hb1 + hb2) * d;
    double u = (d * x + gHist) * n.hInverse;
    double w = 0.0;

    // With the default constants a drive above u has an exponent above about -6, so skipping the
    // iteration here loses no current.
    if ((peak - u - r.threshold) * r.slope > -30.0)
    {
        for (int pass = 0; pass < 6; ++pass)
        {
            double current = 0.0, conductance = 0.0;
            for (int j = 0; j < count; ++j)
            {
                if (u < drives[j])
                {
                    const double z = (drives[j] - u - r.threshold) * r.slope;
                    // softplus(z) and softplusSlope(z) from one exponential.
                    double value, slope;
                    if (z > 30.0)
                    {
                        value = z;
                        slope = 1.0 / (std::exp(-z) + 1.0);
                    }
                    else
                    {
                        const double e = std::exp(z);
                        value = z < -37.0 ? e : std::log1p(e);
                        slope = e / (e + 1.0);
                    }
                    current += r.scale * (value - r.rest);
                    conductance += r.scale * r.slope * slope;
                }
            }
            // Newton step on h * u - (x + current) * d - gHist. The linearised w satisfies this
            // balance with the updated u, so the stored currents agree with the voltage even when
            // the passes run out.
            const double step = (n.h * u - (x + current) * d - gHist) / (d * conductance + n.h);
            u -= step;
            // The rectifier current linearised at the last evaluated point.
            w = conductance * step + current;
            if (std::abs(step) < 1e-6)
                break;
        }
    }
    else
    {
        for (int j = 0; j < count; ++j)
            w += r.current(drives[j], u);
    }

    const double i1 = n.branch1 ? n.g1 * u - hb1 : 0.0;
    const double i2 = n.branch2 ? n.g2 * u - hb2 : 0.0;
    // Each capacitor integrates the old and the new branch current, so s.i1 and s.i2 may be
    // overwritten only afterwards.
    if (n.branch1)
        s.vc1 += (s.i1 + i1) * n.k1;
    if (n.branch2)
        s.vc2 += (s.i2 + i2) * n.k2;
    s.i1 = i1;
    s.i2 = i2;
    s.iNet = x + w - n.gMain * u - i1 - i2;
    s.controlVoltage = u;
}

// Weighting by capacitance keeps the total charge: 2e-06 F at 6 V and 4e-06 F at 3 V (pc = 1/3)
// merge to 4 V. Currents add, and b is left as it was.
LinkFade mergeSideChains(SideChainState& a, SideChainState& b, double pc, double pt) noexcept
{
    const double merged = pc * a.controlVoltage + (1.0 - pc) * b.controlVoltage;
    const double mergedVc1 = pt * a.vc1 + (1.0 - pt) * b.vc1;
    LinkFade fade;
    fade.differenceA = std::max(a.controlVoltage, 0.0) - std::max(merged, 0.0);
    fade.differenceB = std::max(b.controlVoltage, 0.0) - std::max(merged, 0.0);
    a.controlVoltage = merged;
    a.vc1 = mergedVc1;
    a.vc2 = pt * a.vc2 + (1.0 - pt) * b.vc2;
    a.i1 += b.i1;
    a.i2 += b.i2;
    a.iNet += b.iNet;
    return fade;
}

// Both sides start from the same voltages, while the shares of each current add up to the
// original. The copy must precede the scaling of a.
void splitSideChains(SideChainState& a, SideChainState& b, double pc, double pt) noexcept
{
    b = a;
    a.i1 *= pt;
    a.i2 *= pt;
    a.iNet *= pc;
    b.i1 *= 1.0 - pt;
    b.i2 *= 1.0 - pt;
    b.iNet *= 1.0 - pc;
}

} // namespace brivane::mu
