#pragma once

#include "engine/mu/Settings.h"
#include "engine/mu/Tables.h"

#include <array>

namespace brivane::mu
{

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

// Grid conduction: the raw grid voltage up to the threshold, the conduction curve above it.
inline Tables::ValueAndSlope conductingGrid(const Tables& tables, double grid) noexcept
{
    if (grid <= tables.pairC[0])
        return {grid, 1.0};
    return tables.curves[Tables::conductionCurve].valueAndSlope(grid);
}

struct TubeCurrents
{
    double x1 = 0, x2 = 0;
};

// DC currents of a pair at an operating split and grid bias (Newton, at most 80 passes);
// currentScales and gridOffsets are the side's ar1, ar2 and g1, g2.
TubeCurrents solveTubeOperatingPoint(const Circuit& circuit, const Tables& tables,
                                     const std::array<double, 2>& currentScales,
                                     const std::array<double, 2>& gridOffsets, double split,
                                     double bias) noexcept;

} // namespace brivane::mu
