/*
 * Gives the split-dependent cathode impedances for a circuit step and the rest currents of a tube
 * pair.
 */
#include "engine/mu/TubePair.h"

#include <algorithm>
#include <cmath>

namespace brivane::mu
{

SplitCoefficients SplitCoefficients::make(const Circuit& k, double s, double f) noexcept
{
    const CathodeNetwork network = cathodeNetwork(k, s);
    SplitCoefficients c;
    c.h = network.h;
    c.w1 = network.w1;
    c.w2 = network.w2;
    // Zd + Zc is h, so equal currents see the plain cathode resistance: h = 100 and f = 0.005 give
    // O = 0.5, Zd = 75 and Zc = 25.
    c.O = 1.0 / (1.0 + 2.0 * f * c.h);
    c.Zd = (c.h * f + 1.0) * c.h * c.O;
    c.Zc = f * c.h * c.h * c.O;
    return c;
}

TubeCurrents solveTubeOperatingPoint(const Circuit& k, const Tables& t, const std::array<double, 2>& ar,
                                     const std::array<double, 2>& g, double s, double b) noexcept
{
    auto law = [&](double grid1, double grid2, double plate1, double plate2)
    { return t.evaluateTubes(k.tubePlateConstant, grid1, grid2, plate1, plate2); };
    // A not-a-number update fails this test, so the solve then uses up its 80 passes.
    auto settled = [](double dx1, double dx2) { return std::abs(dx1) + std::abs(dx2) < 1e-16; };
    TubeLawPair<double> last;
    const auto x = newtonOperatingPoint(k, law, ar, g, s, b, 80, settled, last);
    return {x[0], x[1]};
}

} // namespace brivane::mu
