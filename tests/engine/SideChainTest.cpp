#include "engine/mu/SideChain.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace brivane::mu
{
namespace
{

constexpr double period = 1.0 / (4.0 * 48000.0); // the oversampled step at 48 kHz

// The network as a linear system dx/dt = A x + b over x = (u, vc1, vc2, 1), built from the
// component values; the constant 1 carries the sources, so exp(A t) solves it affinely.
using Matrix = std::array<std::array<double, 4>, 4>;

Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix c{};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                c[i][j] += a[i][k] * b[k][j];
    return c;
}

// exp(M t) by scaling and squaring of a Taylor series.
Matrix exponential(const Matrix& m, double t)
{
    double norm = 0;
    for (const auto& row : m)
        for (double v : row)
            norm = std::max(norm, std::abs(v * t));
    int squarings = 0;
    while (norm > 0.01)
    {
        norm /= 2;
        ++squarings;
    }
    const double scale = t / std::pow(2.0, squarings);
    Matrix result{}, term{};
    for (int i = 0; i < 4; ++i)
        result[i][i] = term[i][i] = 1;
    for (int k = 1; k < 20; ++k)
    {
        Matrix scaled = m;
        for (auto& row : scaled)
            for (double& v : row)
                v *= scale / k;
        term = multiply(term, scaled);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                result[i][j] += term[i][j];
    }
    for (int s = 0; s < squarings; ++s)
        result = multiply(result, result);
    return result;
}

struct Components
{
    double c, r, r1, r2, c1, c2;
};

Components position(int p, double tf = 1.0)
{
    const Circuit k;
    return {k.mainCapacitance[p] * tf, k.mainResistance[p],       k.branch1Resistance[p],
            k.branch2Resistance[p],    k.branch1Capacitance * tf, k.branch2Capacitance * tf};
}

// Source: a conductance g to the voltage e (the conducting rectifier), plus a current x.
Matrix system(const Components& n, double g, double e, double x)
{
    Matrix a{};
    a[0][0] = -(1.0 / n.r + g) / n.c;
    a[0][3] = (g * e + x) / n.c;
    const double branches[2][2] = {{n.r1, n.c1}, {n.r2, n.c2}};
    for (int b = 0; b < 2; ++b)
    {
        const double rb = branches[b][0], cb = branches[b][1];
        if (rb <= 0)
            continue;
        a[0][0] -= 1.0 / (rb * n.c);
        a[0][1 + b] = 1.0 / (rb * n.c);
        a[1 + b][0] = 1.0 / (rb * cb);
        a[1 + b][1 + b] = -1.0 / (rb * cb);
    }
    return a;
}

double exactVoltage(const Matrix& a, double t, double u0)
{
    const Matrix e = exponential(a, t);
    // Every capacitor starts at u0, so no branch current flows at t = 0.
    return (e[0][0] + e[0][1] + e[0][2]) * u0 + e[0][3];
}

// A network charged to u0 with no branch current: the state the release starts from.
SideChainState charged(double u0, const Components& n, double x)
{
    SideChainState s;
    s.controlVoltage = s.vc1 = s.vc2 = u0;
    s.iNet = x - u0 / n.r;
    return s;
}

TimingNetwork networkOf(const Components& n)
{
    return TimingNetwork::make(n.c, n.r, n.r1, n.r2, n.c1, n.c2, period);
}

//==============================================================================
TEST(SideChainRectifier, CurrentFollowsTheSoftKneeAndStopsAtTheNodeVoltage)
{
    const Circuit k;
    const Rectifier r = Rectifier::fromCircuit(k);
    EXPECT_EQ(r.current(3.0, 3.0), 0.0); // a drive equal to the node voltage gives nothing
    EXPECT_EQ(r.current(2.0, 3.0), 0.0);
    const double rest = std::log1p(std::exp(-k.rectifierThreshold / k.rectifierSlope));
    const double restCurrent = k.rectifierSlope / k.rectifierResistance * rest;
    // Continuous at the node voltage, rising with the diode's slope there.
    const double knee = 1.0 / (std::exp(k.rectifierThreshold / k.rectifierSlope) + 1.0);
    EXPECT_NEAR(r.current(3.0 + 1e-9, 3.0), 1e-9 * knee / k.rectifierResistance, 1e-19);
    // Far above the knee the diode is a plain resistance behind its threshold.
    EXPECT_NEAR(r.current(40.0, 10.0), (30.0 - k.rectifierThreshold) / k.rectifierResistance - restCurrent,
                1e-15);
    // At the threshold the softplus gives log 2 slope voltages.
    EXPECT_NEAR(r.current(k.rectifierThreshold, 0.0),
                k.rectifierSlope / k.rectifierResistance * (std::log(2.0) - rest), 1e-15);
}

TEST(SideChainRectifier, SoftplusIsContinuousAcrossItsBranches)
{
    for (const double z : {30.0, -37.0})
    {
        const double below = std::nextafter(z, -100.0), above = std::nextafter(z, 100.0);
        EXPECT_NEAR(softplus(below), softplus(above), 1e-13 * std::max(1.0, std::abs(softplus(z)))) << z;
        EXPECT_NEAR(softplusSlope(below), softplusSlope(above), 1e-13) << z;
    }
    EXPECT_NEAR(softplus(0.0), std::log(2.0), 1e-15);
    EXPECT_NEAR(softplusSlope(0.0), 0.5, 1e-15);
    EXPECT_EQ(softplus(800.0), 800.0);
    EXPECT_EQ(softplus(-800.0), 0.0);
}

//==============================================================================
struct ReleaseCase
{
    std::string name;
    TimingNetwork network;     // as the unit builds it
    Components components;     // the same network from its parts
    double x;                  // grid current into the node
    double singleTimeConstant; // R C of a network without branches, else 0
};

// Linked, the two sides' networks stand in parallel: capacitances add, resistances combine.
Components parallel(const Components& a, const Components& b)
{
    const auto combine = [](double r1, double r2)
    { return r1 > 0 && r2 > 0 ? r1 * r2 / (r1 + r2) : std::max(r1, r2); };
    return {a.c + b.c, combine(a.r, b.r), combine(a.r1, b.r1), combine(a.r2, b.r2), a.c1 + b.c1, a.c2 + b.c2};
}

std::vector<ReleaseCase> releaseCases()
{
    const Circuit k;
    std::vector<ReleaseCase> cases;
    for (int p = 0; p < 6; ++p)
        for (const double tf : {1.0, 0.93})
        {
            const Components n = position(p, tf);
            cases.push_back({"position " + std::to_string(p + 1) + ", timing factor " + std::to_string(tf),
                             TimingNetwork::forPosition(k, p, tf, period), n, 0.0,
                             n.r1 > 0 ? 0.0 : n.r * n.c});
        }
    cases.push_back({"position 6 with grid current", TimingNetwork::forPosition(k, 5, 0.9, period),
                     position(5, 0.9), 2e-5, 0.0});
    // Linked sides at their own positions and timing factors.
    for (const auto& [pA, pB] : {std::pair{4, 4}, {5, 5}, {0, 5}, {3, 4}})
        cases.push_back({"linked positions " + std::to_string(pA + 1) + " and " + std::to_string(pB + 1),
                         TimingNetwork::linked(k, pA, 1.06, pB, 0.91, period),
                         parallel(position(pA, 1.06), position(pB, 0.91)), 0.0, 0.0});
    return cases;
}

// Release from 10 V: the network the unit builds for a position, a timing tolerance and a link
// follows the exact solution of its RC mathematics, one slope for positions 1 to 4, the sum of
// two or three decays for positions 5 and 6.
TEST(SideChainTiming, ReleaseFollowsTheRcNetwork)
{
    const Rectifier rectifier = Rectifier::fromCircuit(Circuit{});
    for (const ReleaseCase& c : releaseCases())
    {
        SCOPED_TRACE(c.name);
        const Matrix a = system(c.components, 0.0, 0.0, c.x);
        SideChainState s = charged(10.0, c.components, c.x);
        const double drive = 0.0;
        const int steps = static_cast<int>(2.0 / period); // two seconds
        for (int n = 1; n <= steps; ++n)
        {
            advanceSideChain(s, c.network, rectifier, &drive, 1, c.x, period);
            if (n % 19200 == 0)
                ASSERT_NEAR(s.controlVoltage, exactVoltage(a, n * period, 10.0), 1e-8) << n * period << " s";
        }
        if (c.singleTimeConstant > 0)
        {
            const double measured = -2.0 / std::log(s.controlVoltage / 10.0);
            EXPECT_NEAR(measured, c.singleTimeConstant, 1e-6 * c.singleTimeConstant);
        }
    }
}

TEST(SideChainTiming, SilenceAtRestStaysAtZero)
{
    const Rectifier rectifier = Rectifier::fromCircuit(Circuit{});
    for (int p = 0; p < 6; ++p)
    {
        const TimingNetwork network = networkOf(position(p));
        SideChainState s;
        const double drives[2] = {0.0, 0.0};
        for (int n = 0; n < 1000; ++n)
            advanceSideChain(s, network, rectifier, drives, 2, 0.0, period);
        EXPECT_EQ(s.controlVoltage, 0.0) << p;
        EXPECT_EQ(s.vc1, 0.0) << p;
        EXPECT_EQ(s.iNet, 0.0) << p;
    }
}

// A steady drive well above the knee charges the network through the rectifier's resistance:
// the small-signal attack of Rr C (with the branches, a sum of decays).
TEST(SideChainTiming, AttackChargesThroughTheRectifierResistance)
{
    const Circuit k;
    const Rectifier rectifier = Rectifier::fromCircuit(k);
    const double gr = 1.0 / k.rectifierResistance;
    struct Case
    {
        int position;
        int drives; // identical drives in parallel
    };
    for (const Case c : {Case{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {2, 2}})
    {
        SCOPED_TRACE(testing::Message() << "position " << c.position + 1 << ", " << c.drives << " drives");
        const Components n = position(c.position);
        const TimingNetwork network = networkOf(n);
        constexpr double drive = 30.0;
        const double ds[2] = {drive, drive};
        // Conducting, the diode is its resistance behind the threshold, less the small rest
        // current that makes it pass nothing at zero drive.
        const double restCurrent = rectifier.scale * rectifier.rest;
        const Matrix a = system(n, c.drives * gr, drive - k.rectifierThreshold, -c.drives * restCurrent);
        const double attack = n.c / (c.drives * gr + 1.0 / n.r);
        SideChainState s;
        const int steps = static_cast<int>(2.0 * attack / period);
        bool crossed = false;
        for (int step = 1; step <= steps; ++step)
        {
            advanceSideChain(s, network, rectifier, ds, c.drives, 0.0, period);
            // The trapezoidal rule sees the drive's onset as a ramp over the first step: it lags
            // the exact response by half a step.
            if (step % 64 == 0)
                ASSERT_NEAR(s.controlVoltage, exactVoltage(a, (step - 0.5) * period, 0.0), 2e-5)
                    << step * period;
            // Without branches, 1 - 1/e of the final value is reached after one attack time.
            const double final = exactVoltage(a, 1e3, 0.0);
            if (n.r1 <= 0 && !crossed && s.controlVoltage >= final * (1.0 - std::exp(-1.0)))
            {
                crossed = true;
                EXPECT_NEAR(step * period, attack, 2.0 * period); // the half-step lag and the step grid
            }
        }
        EXPECT_TRUE(crossed || n.r1 > 0);
    }
}

TEST(SideChainDrives, TheNetworkChargesFromTheHigherDriveAndFromBoth)
{
    const Rectifier rectifier = Rectifier::fromCircuit(Circuit{});
    const TimingNetwork network = networkOf(position(2));
    auto run = [&](std::array<double, 2> drives, int count)
    {
        SideChainState s;
        for (int n = 0; n < 200; ++n) // about a tenth of the attack time: still nearly linear
            advanceSideChain(s, network, rectifier, drives.data(), count, 0.0, period);
        return s.controlVoltage;
    };
    const double one = run({20.0, 0.0}, 1);
    EXPECT_GT(one, 1.0);
    EXPECT_EQ(run({20.0, 0.0}, 2), one); // a drive below the node adds nothing
    EXPECT_EQ(run({0.0, 20.0}, 2), one);
    EXPECT_NEAR(run({5.0, 20.0}, 2), run({20.0, 5.0}, 2), 1e-12);
    EXPECT_GT(run({20.0, 20.0}, 2), one * 1.8); // both above the node: twice the charging current
}

//==============================================================================
// Linking two equal sides: the merged charge in the combined network discharges exactly as each
// side would alone, and splitting again hands each side its own half.
TEST(SideChainLink, MergedNetworkReleasesLikeEachSideAlone)
{
    const Circuit k;
    const Rectifier rectifier = Rectifier::fromCircuit(k);
    for (int p = 0; p < 6; ++p)
    {
        SCOPED_TRACE(p + 1);
        const TimingNetwork single = TimingNetwork::forPosition(k, p, 1.0, period);
        const TimingNetwork both = TimingNetwork::linked(k, p, 1.0, p, 1.0, period);
        const double drive = 0.0;
        SideChainState alone = charged(8.0, position(p), 0.0);
        for (int n = 0; n < 5000; ++n) // some branch current flows by now
            advanceSideChain(alone, single, rectifier, &drive, 1, 0.0, period);

        SideChainState a = alone, b = alone;
        const LinkFade fade = mergeSideChains(a, b, 0.5, 0.5);
        EXPECT_EQ(fade.differenceA, 0.0);
        EXPECT_EQ(fade.differenceB, 0.0);
        for (int n = 0; n < 20000; ++n)
        {
            advanceSideChain(alone, single, rectifier, &drive, 1, 0.0, period);
            advanceSideChain(a, both, rectifier, &drive, 1, 0.0, period);
        }
        EXPECT_NEAR(a.controlVoltage, alone.controlVoltage, 1e-12);
        splitSideChains(a, b, 0.5, 0.5);
        for (const SideChainState* side : {&a, &b})
        {
            EXPECT_NEAR(side->controlVoltage, alone.controlVoltage, 1e-12);
            EXPECT_NEAR(side->vc1, alone.vc1, 1e-12);
            EXPECT_NEAR(side->i1, alone.i1, 1e-15);
            EXPECT_NEAR(side->iNet, alone.iNet, 1e-15);
        }
    }
}

TEST(SideChainLink, MergingConservesChargeAndReportsEachSidesJump)
{
    const Circuit k;
    // Side A at position 4 (8 uF), side B at position 1 (2 uF).
    const double ca = k.mainCapacitance[3] * 1.05, cb = k.mainCapacitance[0] * 0.95;
    const double pc = ca / (ca + cb), pt = 1.05 / (1.05 + 0.95);
    SideChainState a, b;
    a.controlVoltage = 10.0;
    b.controlVoltage = -1.0;
    a.vc1 = 4.0;
    b.vc1 = 2.0;
    const LinkFade fade = mergeSideChains(a, b, pc, pt);
    EXPECT_NEAR(a.controlVoltage * (ca + cb), 10.0 * ca - 1.0 * cb, 1e-18);
    EXPECT_NEAR(fade.differenceA, 10.0 - a.controlVoltage, 1e-12);
    EXPECT_NEAR(fade.differenceB, 0.0 - a.controlVoltage, 1e-12); // a negative voltage biases nothing
    EXPECT_NEAR(a.vc1, pt * 4.0 + (1 - pt) * 2.0, 1e-12);
}

} // namespace
} // namespace brivane::mu
