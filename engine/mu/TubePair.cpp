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
    c.O = 1.0 / (1.0 + 2.0 * f * c.h);
    c.Zd = (c.h * f + 1.0) * c.h * c.O;
    c.Zc = f * c.h * c.h * c.O;
    return c;
}

TubeCurrents solveTubeOperatingPoint(const Circuit& k, const Tables& t, const std::array<double, 2>& ar,
                                     const std::array<double, 2>& g, double s, double b) noexcept
{
    const auto [h, w1, w2] = cathodeNetwork(k, s);
    const double rc = k.commonResistance;

    double x1 = 0.005 * k.tubeScale;
    double x2 = x1;
    for (int pass = 0; pass < 80; ++pass)
    {
        const double supply = k.supplyVoltage - rc * (x1 + x2);
        const double c1 = h * x1 + w1;
        const double c2 = h * x2 + w2;
        const double p1 = supply - k.plateResistance1 * x1 - c1;
        const double p2 = supply - k.plateResistance2 * x2 - c2;
        const Tables::TubePair tp =
            t.evaluateTubes(k.tubePlateConstant, b - c1 + g[0], b - c2 + g[1], p1, p2);

        const double e1 = x1 - ar[0] * tp.currents[0];
        const double e2 = x2 - ar[1] * tp.currents[1];
        const double j11 =
            1.0 + ar[0] * (tp.gridSlopes[0] * h + tp.plateSlopes[0] * (k.plateResistance1 + h + rc));
        const double j22 =
            1.0 + ar[1] * (tp.gridSlopes[1] * h + tp.plateSlopes[1] * (k.plateResistance2 + h + rc));
        const double j12 = ar[0] * tp.plateSlopes[0] * rc;
        const double j21 = ar[1] * tp.plateSlopes[1] * rc;
        const double det = j11 * j22 - j12 * j21;
        const double dx1 = (j22 * e1 - j12 * e2) / det;
        const double dx2 = (j11 * e2 - j21 * e1) / det;
        x1 = std::max(0.0, x1 - dx1);
        x2 = std::max(0.0, x2 - dx2);
        if (std::abs(dx1) + std::abs(dx2) < 1e-16)
            break;
    }
    return {x1, x2};
}

} // namespace brivane::mu
