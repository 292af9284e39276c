// The tube pair's Newton solve must leave every circuit step converged. The pair's equations are
// written here from the circuit's formulas out of the unit's state before each step; at the
// currents the step leaves, the tube laws give the residuals, and one more Newton step from them
// must move the currents by less than the solve's own tolerance. Letting the solver run further
// from there must change nothing measurable.
#include "engine/mu/Unit.h"

#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace brivane::mu
{
namespace
{

constexpr double stepTolerance = 0.00001; // largest current update that ends a converged solve

// One side's tube-pair equations in a circuit step:
//   grid1 = gd1 - zd x1 - zc x2, grid2 = gd2 - zc x1 - zd x2,
//   plate1 = pd1 - P1 x1 - Pm x2, plate2 = pd2 - P2 x2 - Pm x1,
//   x1 = ar1 I(grid1 after conduction, plate1) + rest1, and likewise for tube 2.
struct PairEquations
{
    std::array<double, 2> gridDrive, plateDrive, plateResistance, currentScale, rest, start;
    double zd = 0, zc = 0, mutual = 0;
};

struct NewtonStep
{
    std::array<double, 2> residual, step;
};

// The residuals at (x1, x2) from the tube laws, and the Newton step they call for.
NewtonStep newtonAt(const Tables& t, double kp, const PairEquations& q, double x1, double x2)
{
    const double g1 = q.gridDrive[0] - q.zd * x1 - q.zc * x2;
    const double g2 = q.gridDrive[1] - q.zc * x1 - q.zd * x2;
    const Tables::ValueAndSlope n1 = t.conductingGrid(g1), n2 = t.conductingGrid(g2);
    const double p1 = q.plateDrive[0] - q.plateResistance[0] * x1 - q.mutual * x2;
    const double p2 = q.plateDrive[1] - q.plateResistance[1] * x2 - q.mutual * x1;
    const Tables::TubePair tp = t.evaluateTubes(kp, n1.value, n2.value, p1, p2);
    const double e1 = x1 - q.currentScale[0] * tp.currents[0] - q.rest[0];
    const double e2 = x2 - q.currentScale[1] * tp.currents[1] - q.rest[1];
    const double sg1 = q.currentScale[0] * tp.gridSlopes[0] * n1.slope;
    const double sg2 = q.currentScale[1] * tp.gridSlopes[1] * n2.slope;
    const double sp1 = q.currentScale[0] * tp.plateSlopes[0];
    const double sp2 = q.currentScale[1] * tp.plateSlopes[1];
    const double j11 = 1.0 + sg1 * q.zd + sp1 * q.plateResistance[0];
    const double j12 = sg1 * q.zc + sp1 * q.mutual;
    const double j22 = 1.0 + sg2 * q.zd + sp2 * q.plateResistance[1];
    const double j21 = sg2 * q.zc + sp2 * q.mutual;
    const double det = j11 * j22 - j12 * j21;
    return {{e1, e2}, {(j22 * e1 - j12 * e2) / det, (j11 * e2 - j21 * e1) / det}};
}

// How far a Newton step moves the currents, which never go below 0.
double moveOf(const NewtonStep& n, double x1, double x2)
{
    return std::max(std::abs(x1 - std::max(0.0, x1 - n.step[0])),
                    std::abs(x2 - std::max(0.0, x2 - n.step[1])));
}

// Both sides' equations of the next step of `unit` for the inputs (a, b): input attenuator and
// coupling high-pass, first resonance, grid bias from the side chain, the winding and its core as
// a companion source, the cathode capacitor; each from the unit's state as the step finds it.
std::array<PairEquations, 2> equationsOfNextStep(const Unit& unit, double a, double b)
{
    const Circuit& k = unit.getSettings().circuit;
    const Tables& t = *UnitInternals::tables(unit);
    const auto& controls = UnitInternals::controls(unit);
    const int sides = unit.channelCount();
    const bool linked = unit.isLinked();
    const double T = 1.0 / UnitInternals::oversampledRate(unit);
    const double f = 2.0 * k.cathodeCapacitance / T;
    const double r = k.dividerR2 / (k.dividerR1 + k.dividerR2);
    const double a1 = t.windingLoadResistance();
    const double tau1 = 1.0 + k.windingAsymmetry, tau2 = 1.0 - k.windingAsymmetry;

    const std::array<double, 2> in{a, b};
    std::array<double, 2> e0{0.0, 0.0}, bias{0.0, 0.0};
    for (int s = 0; s < sides; ++s)
    {
        const auto i = static_cast<size_t>(s);
        const Unit::HighPass& hp = UnitInternals::inputHighPass(unit)[i];
        const double x = in[i] * k.inputScale * controls.inputGain[i] * r * hp.gain;
        e0[i] = (hp.state + x) * k.couplingGain;
        const double cv = UnitInternals::sideChain(unit)[linked ? 0 : i].controlVoltage;
        bias[i] = k.biasVoltage + controls.zeroVoltage[i] - std::max(cv, 0.0);
        const int fade = UnitInternals::linkFadeCountdown(unit);
        if (fade > 0)
            bias[i] -= UnitInternals::linkFadeDifference(unit)[i] * fade / (unit.getFactor() * 40.0);
    }
    ResonanceFilter first = UnitInternals::resonance1(unit);
    double e[2];
    first.process(e, e0[0], e0[1]);

    std::array<PairEquations, 2> out{};
    for (int s = 0; s < sides; ++s)
    {
        const auto i = static_cast<size_t>(s);
        const TubeState& ts = UnitInternals::tubes(unit)[i];
        const RestOffsets& rest = UnitInternals::restOffsets(unit)[i];
        const double split = controls.split[i];
        const double h = k.cathodeResistance + k.balanceResistance * split * (1.0 - split);
        const double w1 = split * k.splitVoltage, w2 = (1.0 - split) * k.splitVoltage;
        const double O = 1.0 / (1.0 + 2.0 * f * h);
        const double zd = (h * f + 1.0) * h * O, zc = f * h * h * O;
        const double W = UnitInternals::core(unit).inverseInductance[i];
        const double im = UnitInternals::core(unit).magnetizingCurrent[i];

        const double ab = 1.0 + a1 * (T / 2) * W;
        const double ac = (a1 / 2) / ab;
        const double ag = -a1 * ((T / 2) * W * ts.windingVoltage + im) / ab - rest.winding;
        const double ah = 2.0 * h * ts.crossCurrent + (w1 - w2 - ts.crossSum);
        const double v = (ah * O - rest.cross) * f - ts.crossCurrent;
        const double q1 = w1 - h * v, q2 = w2 + h * v;

        PairEquations& q = out[i];
        q.zd = zd;
        q.zc = zc;
        q.plateResistance = {tau1 * tau1 / 2 * ac + k.plateResistance1 + k.commonResistance + zd,
                             tau2 * tau2 / 2 * ac + k.plateResistance2 + k.commonResistance + zd};
        q.mutual = k.commonResistance + zc - ac * tau1 * tau2 / 2;
        q.plateDrive = {k.supplyVoltage - ag * tau1 / 2 - q1, k.supplyVoltage + ag * tau2 / 2 - q2};
        const auto& g = UnitInternals::gridOffsets(unit)[i];
        q.gridDrive = {e[i] / 2 + bias[i] + g[0] - q1, -e[i] / 2 + bias[i] + g[1] - q2};
        q.currentScale = UnitInternals::tubeCurrentScales(unit)[i];
        q.rest = {rest.current1, rest.current2};
        q.start = {std::max(0.0, 2 * ts.x1 - ts.x1Prev), std::max(0.0, 2 * ts.x2 - ts.x2Prev)};
    }
    return out;
}

// A loud programme: three tones a little under full scale, a burst 18 dB hotter, then a stretch
// of square wave at the input clamp that drives the grids into conduction and the tubes to cut-off.
double programme(double t, int side)
{
    if (t >= 0.2 && t < 0.22)
        return std::fmod(t * (side == 0 ? 900.0 : 1300.0), 1.0) < 0.5 ? 1000.0 : -1000.0;
    const double level = t >= 0.1 && t < 0.16 ? 8.0 : 1.0;
    const double phase = side == 0 ? 0.0 : 0.7, w = 2.0 * std::numbers::pi * t;
    return level * (0.5 * std::sin(110.0 * w + phase) + 0.3 * std::sin(1700.0 * w + 2 * phase) +
                    0.2 * std::sin(7300.0 * w));
}

struct ConvergenceCase
{
    double rate;
    int link;
};

// Measured with the constants and model data of this build: a step's solve takes at most 5 passes
// (1.1 to 1.5 on average), and one more Newton step from its currents would move them by at most
// 1.7e-8 (residuals at most 2.7e-8).
TEST(TubeSolveConvergence, EveryStepOfAHotProgrammeEndsConvergedAndMorePassesChangeNothing)
{
    for (const ConvergenceCase c :
         {ConvergenceCase{48000, 0}, {48000, 1}, {48000, 2}, {96000, 0}, {96000, 1}, {96000, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, link " << c.link);
        Settings s;
        s.sideA = {0.0, 10.0, 1, 0.0, 3.0, 0.0};
        s.sideB = {0.0, 10.0, 1, 0.0, -2.0, -1.0};
        s.toleranceA = Tolerance::fromSeed(0xc0ffee, 0);
        s.toleranceB = Tolerance::fromSeed(0xc0ffee, 1);
        s.link = c.link;
        Unit unit;
        UnitInternals::settings(unit) = s;
        unit.prepare(2, 0x1234567u, c.rate);
        const Tables& tables = *UnitInternals::tables(unit);
        const double kp = s.circuit.tubePlateConstant;
        const double fo = UnitInternals::oversampledRate(unit);

        double worstResidual = 0, worstMove = 0, worstDifference = 0;
        int mostPasses = 0;
        long passes = 0, solves = 0;
        const int steps = static_cast<int>(0.3 * fo);
        for (int n = 0; n < steps; ++n)
        {
            if (n % unit.getFactor() == 0)
                unit.smoothControls();
            const double a = programme(n / fo, 0), b = programme(n / fo, 1);
            // The encoder a Lat/Vert unit sits behind.
            const double x0 = c.link == 2 ? a + b : a, x1 = c.link == 2 ? b - a : b;
            const std::array<PairEquations, 2> equations = equationsOfNextStep(unit, x0, x1);
            unit.step(x0, x1);

            for (size_t side = 0; side < 2; ++side)
            {
                const PairEquations& q = equations[side];
                const TubeState& ts = UnitInternals::tubes(unit)[side];
                const NewtonStep last = newtonAt(tables, kp, q, ts.x1, ts.x2);
                const double move = moveOf(last, ts.x1, ts.x2);
                ASSERT_LT(move, stepTolerance) << "step " << n << ", side " << side;
                worstMove = std::max(worstMove, move);
                worstResidual =
                    std::max({worstResidual, std::abs(last.residual[0]), std::abs(last.residual[1])});

                // The same equations solved from the step's first guess with the same stop and no
                // pass limit to speak of: the step's currents to the last rounding.
                double y1 = q.start[0], y2 = q.start[1];
                int taken = 0;
                for (double size = 1; size >= stepTolerance && taken < 100; ++taken)
                {
                    const NewtonStep next = newtonAt(tables, kp, q, y1, y2);
                    size = std::max(std::abs(next.step[0]), std::abs(next.step[1]));
                    y1 = std::max(0.0, y1 - next.step[0]);
                    y2 = std::max(0.0, y2 - next.step[1]);
                }
                ASSERT_LT(taken, 100) << "step " << n << ", side " << side;
                ASSERT_NEAR(ts.x1, y1, 1e-12)
                    << "step " << n << ", side " << side << ", " << taken << " passes";
                ASSERT_NEAR(ts.x2, y2, 1e-12)
                    << "step " << n << ", side " << side << ", " << taken << " passes";
                worstDifference = std::max({worstDifference, std::abs(ts.x1 - y1), std::abs(ts.x2 - y2)});
                mostPasses = std::max(mostPasses, taken);
                passes += taken;
                ++solves;
            }
        }
        std::printf(
            "[ figures  ] %g Hz, link %d: residuals up to %.2g, a further step up to %.2g; %d passes at "
            "most, %.2f on average; the unlimited solve differs by %.2g\n",
            c.rate, c.link, worstResidual, worstMove, mostPasses, (double)passes / (double)solves,
            worstDifference);
    }
}

} // namespace
} // namespace brivane::mu
