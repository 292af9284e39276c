#pragma once

#include "engine/mu/Settings.h"
#include "engine/mu/Tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brivane::mu
{

// The cathode network of a pair at an operating split s: the resistance each tube's cathode sees
// (the shared cathode resistor and the balance potentiometer's two halves in parallel) and the
// split offsets of the two cathodes.
struct CathodeNetwork
{
    double h = 0;
    double w1 = 0, w2 = 0;
};

inline CathodeNetwork cathodeNetwork(const Circuit& k, double s) noexcept
{
    return {k.cathodeResistance + k.balanceResistance * s * (1.0 - s), s * k.splitVoltage,
            (1.0 - s) * k.splitVoltage};
}

// The cathode network of a push-pull pair at one operating split s: the shared cathode resistance
// with the balance potentiometer, the split offsets of the two cathodes and the impedances of the
// cathode capacitor in trapezoidal companion form.
struct SplitCoefficients
{
    double h = 0;          // cathode resistance seen by each tube
    double w1 = 0, w2 = 0; // split offsets of tube 1 and tube 2
    double O = 1;          // 1 / (1 + 2 f h)
    double Zd = 0;         // a tube's own cathode impedance
    double Zc = 0;         // the impedance its partner's current sees

    // f is the capacitor's companion conductance factor 2 C / T.
    static SplitCoefficients make(const Circuit& circuit, double split, double f) noexcept;
};

// One side's tube pair between steps.
struct TubeState
{
    double x1 = 0, x2 = 0;   // scaled tube currents, never negative
    double crossSum = 0;     // running sum of the cathode capacitor term
    double crossCurrent = 0; // companion current of the cathode capacitor
    double windingVoltage = 0;
    double x1Prev = 0, x2Prev = 0;
};

// Offsets recorded at rest so that the rest state solves the step's equations exactly.
struct RestOffsets
{
    double cross = 0;
    double winding = 0;
    double current1 = 0, current2 = 0;
};

// Secant search for the split at which residual(split), the difference of the two tubes' rest
// currents, vanishes: from 0.5 and 0.55, clamped to [0, 1], at most 40 steps; never fails.
template <typename Residual> double secantBalancedSplit(Residual&& residual) noexcept
{
    double p0 = 0.5, r0 = residual(p0);
    double p1 = 0.55, r1 = residual(p1);
    int steps = 0;
    while (std::abs(r1) > 1e-12)
    {
        const double dr = r1 - r0;
        if (dr == 0.0 || std::isnan(dr))
            break;
        const double p2 = std::clamp(p1 - (p1 - p0) * r1 / dr, 0.0, 1.0);
        const double r2 = residual(p2);
        if (++steps == 40)
        {
            p1 = p2;
            break;
        }
        p0 = p1;
        r0 = r1;
        p1 = p2;
        r1 = r2;
    }
    return p1;
}

// Grid conduction: the raw grid voltage up to the threshold, the conduction curve above it.
inline Tables::ValueAndSlope conductingGrid(const Tables& tables, double grid) noexcept
{
    return tables.conductingGrid(grid);
}

struct TubeCurrents
{
    double x1 = 0, x2 = 0;
};

// The Newton solve of a pair's DC currents at an operating split and grid bias for any number type
// T and tube law law(grid1, grid2, plate1, plate2) -> TubeLawPair<T>: `passes` passes, fewer where
// settled(dx1, dx2) holds. The tube law at the last pass's currents is left in `last`.
template <typename T, typename Law, typename Settled>
std::array<T, 2> newtonOperatingPoint(const Circuit& k, Law&& law, const std::array<double, 2>& ar,
                                      const std::array<double, 2>& g, double s, T b, int passes,
                                      Settled&& settled, TubeLawPair<T>& last) noexcept
{
    const auto [h, w1, w2] = cathodeNetwork(k, s);
    const double rc = k.commonResistance;

    T x1 = T(0.005 * k.tubeScale);
    T x2 = x1;
    for (int pass = 0; pass < passes; ++pass)
    {
        const T supply = k.supplyVoltage - rc * (x1 + x2);
        const T c1 = h * x1 + w1;
        const T c2 = h * x2 + w2;
        const T p1 = supply - k.plateResistance1 * x1 - c1;
        const T p2 = supply - k.plateResistance2 * x2 - c2;
        const TubeLawPair<T> tp = law(b - c1 + g[0], b - c2 + g[1], p1, p2);
        last = tp;

        const T e1 = x1 - ar[0] * tp.currents[0];
        const T e2 = x2 - ar[1] * tp.currents[1];
        const T j11 =
            1.0 + ar[0] * (tp.gridSlopes[0] * h + tp.plateSlopes[0] * (k.plateResistance1 + h + rc));
        const T j22 =
            1.0 + ar[1] * (tp.gridSlopes[1] * h + tp.plateSlopes[1] * (k.plateResistance2 + h + rc));
        const T j12 = ar[0] * tp.plateSlopes[0] * rc;
        const T j21 = ar[1] * tp.plateSlopes[1] * rc;
        const T det = j11 * j22 - j12 * j21;
        const T dx1 = (j22 * e1 - j12 * e2) / det;
        const T dx2 = (j11 * e2 - j21 * e1) / det;
        // Never negative; not-a-number gives 0.
        x1 = x1 - dx1 > T(0.0) ? x1 - dx1 : T(0.0);
        x2 = x2 - dx2 > T(0.0) ? x2 - dx2 : T(0.0);
        if (settled(dx1, dx2))
            break;
    }
    return {x1, x2};
}

// DC currents of a pair at an operating split and grid bias (Newton, at most 80 passes);
// currentScales and gridOffsets are the side's ar1, ar2 and g1, g2.
TubeCurrents solveTubeOperatingPoint(const Circuit& circuit, const Tables& tables,
                                     const std::array<double, 2>& currentScales,
                                     const std::array<double, 2>& gridOffsets, double split,
                                     double bias) noexcept;

} // namespace brivane::mu
