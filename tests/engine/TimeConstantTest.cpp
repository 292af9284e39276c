// Release and attack of the side chain at every time-constant position, against figures worked out
// apart from the code: the time constants and shares below are the eigenvalues of each position's
// RC network and the node voltage's part in each mode, computed from the component values of the
// circuit's time-constant network (tools/network-time-constants.py, 40-digit arithmetic). A
// mistyped resistor or capacitor, or a position read from the wrong entry, moves them.
#include "engine/MuLimiter.h"

#include "support/EngineInternals.h"
#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using brivane::EngineInternals;
using brivane::MuLimiter;
using brivane::UnitInternals;

struct Mode
{
    double tau;   // seconds
    double share; // of the node voltage
};

struct PositionFigures
{
    int position;
    double resistance;         // ohms of the discharge resistor, for the released state's net current
    std::vector<Mode> release; // u / u0 = sum of share exp(-t / tau) from every capacitor at u0
    double settled;            // volts the node settles at under a steady 200 V drive
    std::vector<Mode> attack;  // u / settled = 1 + sum of share exp(-t / tau) from rest
};

// Positions 1 to 4 hold one capacitor and its discharge resistor (release R C); position 5 adds
// the 100 kOhm / 8 uF branch, position 6 also the 100 kOhm / 20 uF one. The attack charges the
// network from rest through the rectifier's 1979.5651 ohms from a drive of 200 V less its
// 0.89999893 V threshold (its 0.15000076 V knee is far behind at that drive).
const PositionFigures figures[] = {
    {1, 51900, {{0.1038, 1.0}}, 191.784598898, {{0.003813669561, -1.0}}},
    {2, 149900, {{0.2998, 1.0}}, 196.504608586, {{0.003907527761, -1.0}}},
    {3, 220000, {{0.88, 1.0}}, 197.32410285, {{0.00784764709, -1.0}}},
    {4, 220000, {{1.76, 1.0}}, 197.32410285, {{0.01569529418, -1.0}}},
    {5,
     220000,
     {{0.2185340497, 0.1936327461}, {3.22146595, 0.8063672539}},
     197.32410285,
     {{0.007695207589, -0.98039017}, {0.8158477337, -0.01960983004}}},
    {6,
     220000,
     {{0.07689720245, 0.1646836966}, {1.115429296, 0.03788183216}, {8.207673501, 0.7974344713}},
     197.32410285,
     {{0.003775200107, -0.9620018911}, {0.8152632401, -0.01819734135}, {2.039818913, -0.01980076751}}},
};

double sumOfModes(const std::vector<Mode>& modes, double t)
{
    double sum = 0;
    for (const Mode& m : modes)
        sum += m.share * std::exp(-t / m.tau);
    return sum;
}

double longest(const std::vector<Mode>& modes)
{
    double most = 0;
    for (const Mode& m : modes)
        most = std::max(most, m.tau);
    return most;
}
} // namespace

// Each side of an unlinked pair at its own position (A at p, B at 7 - p), neutral tolerance:
// released from 10 V, the control voltage follows its position's decays; charged from rest by a
// steady drive, it follows its attack. The trapezoidal rule sees the drive's onset as a ramp over
// the first step, so the attack is compared half a step late.
TEST(TimeConstants, ReleaseAndAttackOfEveryPositionFollowTheNetworksFigures)
{
    for (const double rate : {48000.0, 96000.0})
        for (const PositionFigures& f : figures)
        {
            MuLimiter engine;
            engine.prepare(juce::AudioChannelSet::stereo(), rate);
            MuLimiter::Parameters p;
            p.link = 0;
            p.timeA = f.position;
            p.timeB = 7 - f.position;
            p.toleranceSeed = 0;
            std::vector<float> a(16), b(16);
            float* channels[] = {a.data(), b.data()};
            engine.process(channels, 2, 16, p);
            brivane::mu::Unit& unit = EngineInternals::units(engine)[0];
            const double fo = UnitInternals::oversampledRate(unit), T = 1.0 / fo;

            for (int side = 0; side < 2; ++side)
            {
                const PositionFigures& own = side == 0 ? f : figures[6 - f.position];
                SCOPED_TRACE(testing::Message() << rate << " Hz, side " << (side == 0 ? "A" : "B")
                                                << " at position " << own.position);
                auto& state = UnitInternals::sideChain(unit)[(size_t)side];

                constexpr double u0 = 10.0;
                state = {u0, u0, u0, 0.0, 0.0, -u0 / own.resistance};
                const double silent = 0.0;
                const double releaseSeconds = std::min(4.0, 6.0 * longest(own.release));
                const int releaseSteps = (int)(releaseSeconds * fo);
                const int releaseCheck = releaseSteps / 40;
                for (int n = 1; n <= releaseSteps; ++n)
                {
                    unit.sideChainStep(side, &silent, 1, 0.0);
                    if (n % releaseCheck == 0)
                        ASSERT_NEAR(state.controlVoltage / u0, sumOfModes(own.release, n * T), 1e-6)
                            << "released for " << n * T << " s";
                }

                state = {};
                const double drive = 200.0;
                const int attackSteps = (int)(std::min(2.0, 5.0 * longest(own.attack)) * fo);
                const int attackCheck = std::max(1, attackSteps / 400);
                for (int n = 1; n <= attackSteps; ++n)
                {
                    unit.sideChainStep(side, &drive, 1, 0.0);
                    if (n % attackCheck == 0)
                        ASSERT_NEAR(state.controlVoltage / own.settled,
                                    1.0 + sumOfModes(own.attack, (n - 0.5) * T), 1e-5)
                            << "charged for " << n * T << " s";
                }
            }
        }
}
