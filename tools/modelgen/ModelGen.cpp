// Model data generator: evaluates the circuit's device laws with exact derivatives, fits them
// with cubic Hermite segments, checks the properties the circuit solvers rely on, and writes the
// scrambled block as a C++ source file (plus the plain block, for the tests).
//
//   modelgen <ModelDataBlock.cpp> <ModelDataPlain.bin>
//
// Deterministic: the same program always writes the same bytes. Any failed check ends it with a
// message and exit status 1, which fails the build.

#include "engine/mu/Settings.h"
#include "engine/mu/SplitMix64.h"
#include "engine/mu/Tables.h"
#include "engine/mu/TubePair.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{

constexpr std::size_t blockDoubles = 109478;
constexpr std::uint64_t scrambleBase =
    0x6f6d6272612d3637ull; // any value; the decoder reads it from the block file

int failures = 0;

void check(bool ok, const std::string& what)
{
    if (!ok)
    {
        std::fprintf(stderr, "modelgen: check failed: %s\n", what.c_str());
        ++failures;
    }
}

// ---------------------------------------------------------------------------------------------
// Forward-mode dual numbers: every law is written once and yields its exact derivative.

struct Dual
{
    double v = 0; // value
    double d = 0; // derivative

    Dual() = default;
    Dual(double value, double derivative = 0) : v(value), d(derivative) {}
};

Dual operator+(Dual a, Dual b)
{
    return {a.v + b.v, a.d + b.d};
}
Dual operator-(Dual a, Dual b)
{
    return {a.v - b.v, a.d - b.d};
}
Dual operator-(Dual a)
{
    return {-a.v, -a.d};
}
Dual operator*(Dual a, Dual b)
{
    return {a.v * b.v, a.d * b.v + a.v * b.d};
}
Dual operator/(Dual a, Dual b)
{
    return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)};
}
bool operator>(Dual a, Dual b)
{
    return a.v > b.v;
}

[[maybe_unused]] double value(double x)
{
    return x;
}
double value(Dual x)
{
    return x.v;
}

Dual exp(Dual a)
{
    const double e = std::exp(a.v);
    return {e, e * a.d};
}
Dual log(Dual a)
{
    return {std::log(a.v), a.d / a.v};
}
Dual log1p(Dual a)
{
    return {std::log1p(a.v), a.d / (1.0 + a.v)};
}
Dual sqrt(Dual a)
{
    const double s = std::sqrt(a.v);
    return {s, a.d / (2.0 * s)};
}
Dual pow(Dual a, double p)
{
    return {std::pow(a.v, p), p * std::pow(a.v, p - 1.0) * a.d};
}
Dual tanh(Dual a)
{
    const double t = std::tanh(a.v);
    return {t, (1.0 - t * t) * a.d};
}
Dual max(Dual a, double b)
{
    return a.v > b ? a : Dual(b);
}

using std::exp;
using std::log;
using std::log1p;
using std::max;
using std::pow;
using std::sqrt;
using std::tanh;

// log(1 + e^z) without overflow or loss far out on either side.
template <typename T> T softplus(T z)
{
    return z > T(30.0) ? z + log1p(exp(-z)) : log1p(exp(z));
}

template <typename T> T logistic(T z)
{
    return T(1.0) / (T(1.0) + exp(-z));
}

const brivane::mu::Circuit circuit;

// ---------------------------------------------------------------------------------------------
// Tube law: Koren's triode form with a single softplus term,
//   I = (2 / Kg1) * E1^Ex,  E1 = (q / Kp) * softplus(Kp * (1 / mu + g / sqrt(kvb + q^2))),
// which separates into the plate factor q^Ex (curve 0) and the grid factor
// (softplus(Kp (1 / mu + u)) / Kp)^Ex of u = g / sqrt(q^2 + kvb) (curve 1). With a small Kp the
// softplus has a long exponential tail toward negative grids: the remote-cutoff behaviour that
// lets the side chain's control voltage lower the gain progressively instead of cutting off.
//
// The four values were calibrated against the whole unit (1 kHz sine at 48 kHz, seed 0), not
// read from a data sheet. What fixes them: the coupling stage swings each grid by 12.9 V peak
// for a full-scale input, so the rest point must sit well below the contact potential and the
// law must stay nearly linear over that swing (threshold 0 may not compress a full-scale sine);
// and the gain must fall over a wide range of control voltage, more and more steeply as the
// cathode's self-bias gives way, so that the limiter's ratio grows with its reduction.
struct TubeLaw
{
    // A low-mu remote-cutoff section: the plate holds the current up while the grid is biased
    // down (rest points about -21 and -24 V grid to cathode at a 205 V plate).
    double mu = 10.9;
    // Koren's Kp, small: the tail falls by e every sqrt(q^2 + kvb) / (Ex Kp), about 19 V at the
    // rest plate voltage, so a 12.9 V grid swing stays in the smooth part of the law while some
    // 20 dB of reduction remain for a control voltage that the side chain can deliver.
    double kp = 6.0;
    // Between Koren's usual 1.4 and the square law, whose push-pull pair cancels the third
    // harmonic: the pair stays linear over the full-scale swing (0.04 % at -6 dBFS).
    double ex = 1.81;
    // Perveance scale: about 6.9 mA per triode section at rest, 27.7 mA for the four paralleled
    // sections of a push-pull half (tubeScale 4). The cathode's self-bias (700 Ohm x 27.7 mA)
    // then puts the grid far enough below its contact potential for a full-scale swing, and the
    // degeneration it brings (gm h about 0.74) fades as the current falls: the reduction grows
    // faster than the control voltage. The low gm this leaves against the high plate load keeps
    // the cathode network's low shelf within 1 dB at 30 Hz.
    double kg1 = 80000.0;
    // Koren's Kvb: the circuit's tube-law plate constant.
    double kvb = circuit.tubePlateConstant;

    double currentScale() const { return 2.0 / kg1; }

    template <typename T> T plateFactor(T q) const { return pow(q, ex); }
    template <typename T> T plateFactorSlope(T q) const { return ex * pow(q, ex - 1.0); }
    template <typename T> T gridFactor(T u) const { return pow(softplus(kp * (1.0 / mu + u)) / kp, ex); }
    template <typename T> T gridFactorSlope(T u) const
    {
        const T z = kp * (1.0 / mu + u);
        return ex * pow(softplus(z) / kp, ex - 1.0) * logistic(z);
    }

    // The engine's evaluateTubes for one tube, on the exact laws.
    template <typename T> void evaluate(T grid, T plate, T& current, T& gridSlope, T& plateSlope) const
    {
        const T q = max(plate, 1.0);
        const T p = plateFactor(q), pq = plateFactorSlope(q);
        const T r = sqrt(q * q + kvb);
        const T u = grid / r;
        const T g = gridFactor(u), gu = gridFactorSlope(u);
        current = p * currentScale() * g;
        gridSlope = p * currentScale() * gu / r;
        plateSlope =
            value(plate) < 1.0 ? T(0.0) : (pq * g - gu * p * grid * q / (r * r * r)) * currentScale();
    }
};

const TubeLaw tube;

// The rest stage gain (winding voltage over grid drive) that gives unity overall gain at 0 dB
// input and output: the signal reaches the grids through the divider and the coupling gain,
// and leaves through the winding ratio and the output normalisation with its trim, so
//   G = Ro 10^(trim / 20) / (r kC) / (input taper gain at 0 dB).
// The load of the push-pull pair, plate to plate through the output transformer (pair A element
// 1), is solved for it from the tube law's rest point (about 33 kOhm).
double unityStageGain()
{
    const double divider = circuit.dividerR2 / (circuit.dividerR1 + circuit.dividerR2);
    const double inputTaper = std::pow(10.0, circuit.inputTaper[20] / 20.0);
    return circuit.outputRatio * std::pow(10.0, circuit.outputTrimDb / 20.0) /
           (divider * circuit.couplingGain * inputTaper);
}

// ---------------------------------------------------------------------------------------------
// Grid conduction: the coupling transformer drives each grid from a source impedance
// Rs = (R1 || R2) * couplingGain^2 (the input divider seen through the step-up ratio). Above
// the contact potential the grid draws space-charge-limited current Kc d^(3/2), d = v - Cth,
// softened within delta of the contact by the spread of the electrons' emission velocities:
// ig = Kc d^2 / sqrt(d + delta). The effective grid voltage v solves v + Rs ig(v) = G.
struct GridConduction
{
    // Contact potential: grid current starts a little over a volt below the cathode. With the
    // rest points near -21 V a full-scale swing (12.9 V peak) stays below it; the grids conduct
    // only beyond full scale or with the zero control raised.
    double threshold = -1.18;
    double sourceResistance = circuit.dividerR1 * circuit.dividerR2 /
                              (circuit.dividerR1 + circuit.dividerR2) * circuit.couplingGain *
                              circuit.couplingGain;
    // Grid perveance of the four paralleled grids of a push-pull half: 0.25 mA / V^1.5 each.
    double perveance = 1e-3;
    // About kT/e at the cathode's temperature (~1100 K).
    double delta = 0.1;
    // Drive range of the table above the threshold. Past the last tenth of it the law is rolled
    // off to a zero slope, so the held value beyond the range agrees with its slope; the grid is
    // then pinned about 1.7 V above its contact potential, where it draws some 10 mA.
    double span = 32.0;
    double rollStart = 0.9;

    double a() const { return sourceResistance * perveance; }

    // Drive above threshold for a conduction depth d (the inverse law), and its slope.
    double driveFor(double d) const { return d + a() * d * d / std::sqrt(d + delta); }
    double driveSlope(double d) const
    {
        const double s = std::sqrt(d + delta);
        return 1.0 + a() * (2.0 * d * s - 0.5 * d * d / s) / (d + delta);
    }

    // Conduction depth for a drive D above threshold: Newton on the monotone inverse law,
    // started from below so that it climbs without overshoot (driveFor is convex).
    double depthFor(double drive) const
    {
        if (drive <= 0.0)
            return 0.0;
        double lo = 0.0, hi = drive;
        double d = drive / (1.0 + a());
        for (int pass = 0; pass < 200; ++pass)
        {
            const double f = driveFor(d) - drive;
            if (f > 0.0)
                hi = d;
            else
                lo = d;
            double next = d - f / driveSlope(d);
            if (!(next > lo && next < hi))
                next = 0.5 * (lo + hi);
            if (std::abs(next - d) <= 1e-17 * std::max(1.0, d))
                return next;
            d = next;
        }
        return d;
    }

    // The unrolled law as a dual number: derivative by the inverse-function rule.
    Dual depth(Dual drive) const
    {
        const double d = depthFor(drive.v);
        return {d, drive.d / driveSlope(d)};
    }

    Dual operator()(Dual g) const
    {
        const Dual drive = g - threshold;
        const Dual d = depth(drive);
        // Roll-off S(d) = d1 + (d2 - d1)(y - y^3 / 3), y = (d - d1) / (d2 - d1): slope 1 at d1,
        // slope 0 at d2, concave between.
        const double d1 = depthFor(span * rollStart), d2 = depthFor(span);
        if (d.v <= d1)
            return threshold + d;
        const Dual y = (d - d1) / (d2 - d1);
        return threshold + d1 + (d2 - d1) * (y - y * y * y / 3.0);
    }
};

const GridConduction conduction;

// ---------------------------------------------------------------------------------------------
// Side-chain amplifier: a balanced push-pull stage. Two devices sharing a constant tail current
// in their exponential region split it as a logistic function of the differential drive, so
// the output is odd and saturates smoothly: c3(x) = Vc tanh(x / Vc) with unit small-signal
// gain. The ceiling Vc is twice Vclip / Gsc, so that the following stage's soft clip at Vclip
// is what bounds the drive, and the amplifier stays within 1 dB of linear up to there: a
// compressing side-chain amplifier would lower the limiter's ratio at high reduction.
struct SideChainAmplifier
{
    double ceiling = 2.0 * circuit.sideChainClip / circuit.sideChainGain;
    // Pair B element 0: the pick-off from the output winding into the amplifier (a step-up
    // winding). The rectifier starts to conduct for an output peak of
    // outputNorm Vth / (Gsc B0 c3'(0)), -59 dBFS at full threshold with outputNorm = 0.0873 and
    // Vth = 0.9 V; the tubes' gain law is gentle at small control voltages, so 1 dB of
    // reduction is reached for an output near -33 dBFS, and the reduction then grows quickly.
    double drive = 7.0;
    // The range reaches about 10 ceilings, where tanh's slope (4 e^-20, 8e-9) is negligible: the
    // end slopes are set to zero so that the held values beyond agree with them. Further out,
    // tanh rounds to 1 and the fit would only see rounding noise. A power of two keeps the
    // look-up's scale and offset exact, so 0 falls exactly on a knot.
    double span = 512.0;

    Dual operator()(Dual x) const { return ceiling * tanh(x / ceiling); }
};

const SideChainAmplifier sideChain;

// Pair B element 1: the side chain's input coupling, 0.1 uF into a 330 kOhm grid leak, a corner
// well below the audio band like the chain's other two high-passes (3.18 and 10.6 Hz).
const double sideChainCorner = 1.0 / (2.0 * std::numbers::pi * 330e3 * 0.1e-6);

// ---------------------------------------------------------------------------------------------
// Gain-reduction meter law on the exact tube laws (the cross-check of curve 4, and the solve that
// places the plate load): the operating point of both tubes at bias Vb - cv (split balanced at
// cv = 0, neutral tolerance) by the engine's rest-point equations, and the small-signal gain of
// each half
//   G = (A1 / 2) gm / (1 + gp (A1 / 2 + Rp)),
// averaged over the two halves; GR = 20 log10(G(0) / G(cv)). Cathode and transformer
// dynamics are left out (at 1 kHz the cathode capacitor shorts the cathodes for the signal, and
// the winding's inductance is far above the load). Derivatives w.r.t. cv are carried through
// the Newton solve by dual numbers (the derivative of the converged fixed point). The range
// reaches 256 V: the side chain's drive is clipped at 250 V, and the cathode's self-bias takes
// up much of the control voltage at rest, so 20 dB of reduction need some 140 V.
struct MeterLaw
{
    double split = 0.5;

    double ar(int n) const
    {
        const double m = circuit.tubeMismatch; // neutral tolerance: no extra spread
        return circuit.tubeScale * (n == 0 ? 1.0 + m / 2.0 : 1.0 - m / 2.0);
    }
    double gridOffset(int n) const { return n == 0 ? circuit.gridOffset / 2.0 : -circuit.gridOffset / 2.0; }
    double plateResistance(int n) const
    {
        return n == 0 ? circuit.plateResistance1 : circuit.plateResistance2;
    }

    struct Point
    {
        Dual x[2];
        Dual gm[2], gp[2];
    };

    // The engine's Newton solve, on the exact laws in dual numbers and without the early stop, so
    // the derivatives settle as well as the currents.
    Point solve(double s, Dual bias) const
    {
        auto law = [](Dual grid1, Dual grid2, Dual plate1, Dual plate2)
        {
            brivane::mu::TubeLawPair<Dual> tp;
            tube.evaluate(grid1, plate1, tp.currents[0], tp.gridSlopes[0], tp.plateSlopes[0]);
            tube.evaluate(grid2, plate2, tp.currents[1], tp.gridSlopes[1], tp.plateSlopes[1]);
            return tp;
        };
        const std::array<double, 2> scales{ar(0), ar(1)}, offsets{gridOffset(0), gridOffset(1)};
        brivane::mu::TubeLawPair<Dual> last;
        const auto x = brivane::mu::newtonOperatingPoint(
            circuit, law, scales, offsets, s, bias, 200, [](Dual, Dual) { return false; }, last);
        Point pt;
        for (int n = 0; n < 2; ++n)
        {
            pt.x[n] = x[static_cast<size_t>(n)];
            pt.gm[n] = scales[static_cast<size_t>(n)] * last.gridSlopes[static_cast<size_t>(n)];
            pt.gp[n] = scales[static_cast<size_t>(n)] * last.plateSlopes[static_cast<size_t>(n)];
        }
        return pt;
    }

    // Split at which both tubes draw the same current at rest (secant search, as the engine).
    void balance()
    {
        auto residual = [&](double s)
        {
            const auto pt = solve(s, Dual(circuit.biasVoltage));
            return pt.x[0].v - pt.x[1].v;
        };
        split = brivane::mu::secantBalancedSplit(residual);
    }

    Dual gain(Dual controlVoltage) const
    {
        const auto pt = solve(split, circuit.biasVoltage - controlVoltage);
        Dual sum = 0.0;
        for (int n = 0; n < 2; ++n)
            sum = sum + (load / 2.0) * pt.gm[n] / (1.0 + pt.gp[n] * (load / 2.0 + plateResistance(n)));
        return sum / 2.0;
    }

    double restGain = 1.0;
    double load = 1.0; // plate-to-plate load of the pair

    // The load that gives the rest stage `gain` (the stage gain grows with the load).
    void solveLoad(double gain)
    {
        double lo = 100.0, hi = 1e6;
        for (int step = 0; step < 200; ++step)
        {
            load = std::sqrt(lo * hi);
            (this->gain(Dual(0.0)).v > gain ? hi : lo) = load;
        }
        load = std::sqrt(lo * hi);
    }

    Dual operator()(Dual cv) const
    {
        const Dual g = gain(cv);
        return -20.0 / std::log(10.0) * log(g / restGain);
    }
};

// ---------------------------------------------------------------------------------------------
// The meter law as the engine sees it: the engine's own operating-point solver and tube-pair
// evaluation, run on the fitted curves 0 and 1 (a first pass of the tables), with the same
// secant search for the balanced split. Curve 4 is fitted to this; the exact-law MeterLaw above
// cross-checks it. Slopes by central differences (the fitted laws are smooth cubics).
struct EngineMeter
{
    brivane::mu::Tables tables;
    MeterLaw exact; // neutral scales and offsets, the plate load
    std::array<double, 2> ar{exact.ar(0), exact.ar(1)};
    std::array<double, 2> offsets{exact.gridOffset(0), exact.gridOffset(1)};
    double split = 0.5;
    double restGain = 1.0;

    brivane::mu::TubeCurrents solve(double s, double bias) const
    {
        return brivane::mu::solveTubeOperatingPoint(circuit, tables, ar, offsets, s, bias);
    }

    // The engine's secant search for the split at which both tubes draw the same current.
    void balance()
    {
        auto residual = [&](double p)
        {
            const auto x = solve(p, circuit.biasVoltage);
            return x.x1 - x.x2;
        };
        split = brivane::mu::secantBalancedSplit(residual);
    }

    double gain(double controlVoltage) const
    {
        const double bias = circuit.biasVoltage - controlVoltage;
        const auto x = solve(split, bias);
        const brivane::mu::CathodeNetwork network = brivane::mu::cathodeNetwork(circuit, split);
        const double h = network.h;
        const double w[2] = {network.w1, network.w2};
        const double current[2] = {x.x1, x.x2};
        const double supply = circuit.supplyVoltage - circuit.commonResistance * (x.x1 + x.x2);
        double grid[2], plate[2];
        for (int n = 0; n < 2; ++n)
        {
            const double cathode = h * current[n] + w[n];
            plate[n] = supply - exact.plateResistance(n) * current[n] - cathode;
            grid[n] = bias - cathode + offsets[(std::size_t)n];
        }
        const auto tp = tables.evaluateTubes(circuit.tubePlateConstant, grid[0], grid[1], plate[0], plate[1]);
        double sum = 0.0;
        for (std::size_t n = 0; n < 2; ++n)
        {
            const double gm = ar[n] * tp.gridSlopes[n], gp = ar[n] * tp.plateSlopes[n];
            sum += (exact.load / 2.0) * gm / (1.0 + gp * (exact.load / 2.0 + exact.plateResistance((int)n)));
        }
        return sum / 2.0;
    }

    double reduction(double controlVoltage) const
    {
        return -20.0 * std::log10(gain(controlVoltage) / restGain);
    }

    Dual operator()(Dual cv) const
    {
        const double d = 1e-4;
        return {reduction(cv.v), (reduction(cv.v + d) - reduction(cv.v - d)) / (2.0 * d) * cv.d};
    }
};

// ---------------------------------------------------------------------------------------------
// Magnetisation: the Langevin function L(x) = coth x - 1/x of an anhysteretic core, with the
// series near 0 where the difference cancels.
Dual langevin(Dual x)
{
    const double sign = x.v < 0.0 ? -1.0 : 1.0;
    const Dual a = x.v < 0.0 ? -x : x;
    Dual l;
    if (a.v < 0.05)
    {
        const Dual a2 = a * a;
        l = a * (1.0 / 3.0 - a2 * (1.0 / 45.0 - a2 * (2.0 / 945.0 - a2 * (1.0 / 4725.0))));
    }
    else
        l = 1.0 / tanh(a) - 1.0 / a;
    return {sign * l.v, sign * l.d};
}

// ---------------------------------------------------------------------------------------------
// Fitting.

struct Section
{
    double rangeA, rangeB, scale, offset;
    int segments;
    std::vector<double> coefficients;
};

struct CurveLaw
{
    const char* name;
    double rangeA, rangeB;
    int segments;
    std::function<Dual(Dual)> law;
    bool flatStart = false; // force a zero slope at the first knot
    bool flatEnd = false;   // force a zero slope at the last knot
};

double knot(const CurveLaw& c, int i)
{
    return c.rangeA + (c.rangeB - c.rangeA) * (double)i / (double)c.segments;
}

Section fit(const CurveLaw& c)
{
    Section s;
    s.rangeA = c.rangeA;
    s.rangeB = c.rangeB;
    s.segments = c.segments;
    s.scale = c.segments / (c.rangeB - c.rangeA);
    s.offset = -c.rangeA * s.scale;
    const double h = (c.rangeB - c.rangeA) / c.segments;

    std::vector<double> f((std::size_t)c.segments + 1), df((std::size_t)c.segments + 1);
    for (int i = 0; i <= c.segments; ++i)
    {
        const Dual y = c.law(Dual(knot(c, i), 1.0));
        f[(std::size_t)i] = y.v;
        df[(std::size_t)i] = y.d;
    }
    if (c.flatStart)
        df.front() = 0.0;
    if (c.flatEnd)
        df.back() = 0.0;

    s.coefficients.reserve((std::size_t)c.segments * 4);
    for (std::size_t i = 0; i < (std::size_t)c.segments; ++i)
    {
        const double f0 = f[i], f1 = f[i + 1], d0 = df[i] * h, d1 = df[i + 1] * h;
        s.coefficients.push_back(f0);
        s.coefficients.push_back(d0);
        s.coefficients.push_back(3.0 * (f1 - f0) - (2.0 * d0 + d1));
        s.coefficients.push_back(2.0 * (f0 - f1) + (d0 + d1));
    }
    return s;
}

// A fitted section as the engine holds it.
brivane::mu::Tables::Curve curveOf(const Section& s)
{
    brivane::mu::Tables::Curve c;
    c.coefficients = s.coefficients;
    c.rangeA = s.rangeA;
    c.rangeB = s.rangeB;
    c.scale = s.scale;
    c.offset = s.offset;
    c.segments = s.segments;
    return c;
}

// The engine's own look-up of a fitted section, for the checks.
struct Lookup
{
    brivane::mu::Tables::Curve curve;

    explicit Lookup(const Section& s) : curve(curveOf(s)) {}

    double value(double x, double* slope = nullptr) const
    {
        const auto r = curve.valueAndSlope(x);
        if (slope)
            *slope = r.slope;
        return r.value;
    }
};

// Smallest slope of each cubic over its segment (the derivative is a quadratic in t).
double minimumSlope(const Section& s, std::size_t seg)
{
    const double* c = s.coefficients.data() + 4 * seg;
    auto slope = [&](double t) { return c[1] + 2.0 * c[2] * t + 3.0 * c[3] * t * t; };
    double m = std::min(slope(0.0), slope(1.0));
    if (c[3] != 0.0)
    {
        const double t = -c[2] / (3.0 * c[3]);
        if (t > 0.0 && t < 1.0)
            m = std::min(m, slope(t));
    }
    return m * s.scale;
}

double largestSecondDerivative(const Section& s, std::size_t seg)
{
    const double* c = s.coefficients.data() + 4 * seg;
    return std::max(2.0 * c[2], 2.0 * c[2] + 6.0 * c[3]) * s.scale * s.scale;
}

// Largest deviation of the fit from the law at the segment midpoints, relative to the
// law's magnitude there plus `floor`.
double fitError(const CurveLaw& c, const Section& s, double floor, double upTo = INFINITY)
{
    const Lookup l{s};
    double worst = 0.0;
    for (int i = 0; i < c.segments; ++i)
    {
        const double x = 0.5 * (knot(c, i) + knot(c, i + 1));
        if (x > upTo)
            break;
        const double exact = c.law(Dual(x)).v;
        worst = std::max(worst, std::abs(l.value(x) - exact) / (std::abs(exact) + floor));
    }
    return worst;
}

void checkMonotone(const CurveLaw& c, const Section& s, double lowest = 0.0)
{
    double least = INFINITY;
    for (std::size_t seg = 0; seg < (std::size_t)s.segments; ++seg)
        least = std::min(least, minimumSlope(s, seg));
    check(least >= lowest, std::string(c.name) + ": no fitted slope below " + std::to_string(lowest) +
                               " (smallest " + std::to_string(least) + ")");
}

// ---------------------------------------------------------------------------------------------
// Output.

std::uint64_t bitsOf(double x)
{
    std::uint64_t u;
    static_assert(sizeof u == sizeof x);
    std::memcpy(&u, &x, sizeof u);
    return u;
}

bool writeFiles(const std::vector<double>& block, const char* sourcePath, const char* plainPath)
{
    FILE* plain = std::fopen(plainPath, "wb");
    if (!plain)
        return false;
    for (double x : block)
    {
        const std::uint64_t u = bitsOf(x);
        unsigned char bytes[8];
        for (int b = 0; b < 8; ++b)
            bytes[b] = (unsigned char)(u >> (8 * b)); // little-endian
        std::fwrite(bytes, 1, 8, plain);
    }
    const bool plainOk = std::fclose(plain) == 0;

    FILE* out = std::fopen(sourcePath, "w");
    if (!out)
        return false;
    std::fprintf(out, "// Generated by tools/modelgen at build time; do not edit.\n"
                      "#include \"engine/mu/ModelData.h\"\n\n"
                      "namespace brivane::mu::detail\n{\n\n");
    std::fprintf(out, "extern const std::uint64_t storedModelDataBase = 0x%016" PRIx64 "ull;\n\n",
                 scrambleBase);
    std::fprintf(out, "alignas(16) extern const std::uint64_t storedModelData[ModelData::doubleCount] = {\n");
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        const std::uint64_t stored = bitsOf(block[i]) ^ brivane::mu::splitMix64(scrambleBase + i);
        std::fprintf(out, "0x%016" PRIx64 "u,%s", stored, (i % 6 == 5) ? "\n" : "");
    }
    std::fprintf(out, "\n};\n\n} // namespace brivane::mu::detail\n");
    return std::fclose(out) == 0 && plainOk;
}

// The fitted block: the six scale values, then each curve's section header and coefficients.
struct FittedBlock
{
    std::vector<double> block;
    Section sections[6];
};

FittedBlock fitBlock(const CurveLaw (&curves)[6], const double (&pairs)[6], EngineMeter& engineMeter)
{
    FittedBlock out;
    auto& block = out.block;
    block.reserve(blockDoubles);
    block.insert(block.end(), std::begin(pairs), std::end(pairs));

    int segmentTotal = 0;
    for (int k = 0; k < 6; ++k)
    {
        if (k == brivane::mu::Tables::meterCurve)
        {
            // The tube laws are fitted by now: the engine's solver runs on them.
            auto& t = engineMeter.tables;
            t.pairA = {pairs[0], pairs[1]};
            t.pairB = {pairs[2], pairs[3]};
            t.pairC = {pairs[4], pairs[5]};
            for (int c = 0; c < brivane::mu::Tables::meterCurve; ++c)
                t.curves[(std::size_t)c] = curveOf(out.sections[c]);
            engineMeter.balance();
            engineMeter.restGain = engineMeter.gain(0.0);
        }
        out.sections[k] = fit(curves[k]);
        const auto& s = out.sections[k];
        segmentTotal += s.segments;
        check(s.coefficients.size() >= 4 * (std::size_t)s.segments,
              std::string(curves[k].name) + ": coefficient count");
        for (double x : s.coefficients)
            if (!std::isfinite(x))
            {
                check(false, std::string(curves[k].name) + ": finite coefficients");
                break;
            }
        block.push_back(s.rangeA);
        block.push_back(s.rangeB);
        block.push_back(s.scale);
        block.push_back(s.offset);
        block.push_back((double)s.segments);
        block.push_back((double)s.coefficients.size());
        block.insert(block.end(), s.coefficients.begin(), s.coefficients.end());
    }

    check(segmentTotal == 27359, "segment counts add up to 27,359");
    check(block.size() == blockDoubles, "block holds 109,478 doubles (" + std::to_string(block.size()) + ")");
    return out;
}

struct FitErrors
{
    double plate, grid, magnetisation;
};

// Curves 0 and 1: non-negative; accuracy.
void checkTubeFactors(const CurveLaw (&curves)[6], const Section (&sections)[6], FitErrors& errors)
{
    const Lookup plate{sections[0]}, grid{sections[1]};
    check(plate.value(1.0) >= 0.0 && grid.value(-1.5) >= 0.0, "tube factors non-negative");
    errors.plate = fitError(curves[0], sections[0], 0.0);
    errors.grid = fitError(curves[1], sections[1], 1e-300);
    check(errors.plate < 1e-3, "plate factor fit within 1e-3");
    check(errors.grid < 1e-9, "grid factor fit within 1e-9");
}

// Curve 2: the raw drive with slope 1 at the threshold, slope in (0, 1], concave, flat end.
void checkGridConduction(const Section& section)
{
    const Lookup cond{section};
    double slope = 0.0;
    check(cond.value(conduction.threshold, &slope) == conduction.threshold,
          "grid conduction equals its input at the threshold");
    check(std::abs(slope - 1.0) < 1e-12, "grid conduction slope 1 at the threshold");
    for (std::size_t seg = 0; seg < (std::size_t)section.segments; ++seg)
    {
        const double* c = section.coefficients.data() + 4 * seg;
        const double highest = std::max(c[1], c[1] + 2.0 * c[2] + 3.0 * c[3]) * section.scale;
        if (highest > 1.0 + 1e-12 || largestSecondDerivative(section, seg) > 1e-9)
        {
            check(false, "grid conduction slope at most 1 and concave in segment " + std::to_string(seg));
            break;
        }
    }
    cond.value(conduction.threshold + 2.0 * conduction.span, &slope);
    check(std::abs(slope) < 1e-9, "grid conduction end slope 0");
    check(std::abs(1.0 / conduction.sourceResistance - 7.8e-5) < 0.2e-5, "grid-current factor is 1 / Rs");
}

// Curve 3: odd around 0, flat ends.
void checkSideChainAmplifier(const CurveLaw& law, const Section& section)
{
    const Lookup amp{section};
    double slope = 0.0;
    check(amp.value(0.0) == 0.0, "side-chain amplifier 0 at 0");
    amp.value(0.0, &slope);
    check(std::abs(slope - 1.0) < 1e-9, "side-chain amplifier unit slope at 0");
    double low = 0.0, high = 0.0;
    amp.value(-2.0 * sideChain.span, &low);
    amp.value(2.0 * sideChain.span, &high);
    check(std::abs(low) < 1e-9 && std::abs(high) < 1e-9, "side-chain amplifier end slopes 0");
    check(fitError(law, section, 1e-3) < 1e-7, "side-chain amplifier fit");
}

// Curve 4: 0 at 0, non-decreasing (checked with the others); the engine's solve on the fitted
// laws agrees with the exact laws' solve.
void checkMeterLaw(const CurveLaw& law, const Section& section, MeterLaw& meter,
                   const EngineMeter& engineMeter)
{
    const Lookup meterCurve{section};
    check(meterCurve.value(0.0) == 0.0, "meter law 0 at 0 V");
    check(std::abs(engineMeter.split - meter.split) < 1e-6,
          "balanced split the same on fitted and exact laws");
    for (double cv : {2.0, 10.0, 40.0, 100.0})
        check(std::abs(meterCurve.value(cv) - meter(Dual(cv)).v) < 1e-3,
              "meter law within 0.001 dB of the exact laws' at " + std::to_string(cv) + " V");
    // Past some 40 dB the fitted tube laws' own cubic joints show in the solve; the fit is held
    // tight over the reading's range and loose beyond.
    check(fitError(law, section, 1.0, 128.0) < 1e-6, "meter law fit up to 128 V");
    check(fitError(law, section, 1.0) < 1e-3, "meter law fit");
}

// Curve 5: Langevin with its asymptotes and L'(0) = 1/3.
double checkMagnetisation(const CurveLaw& law, const Section& section)
{
    const Lookup magnet{section};
    double slope = 0.0;
    check(magnet.value(0.0, &slope) == 0.0, "magnetisation 0 at 0");
    check(std::abs(slope - 1.0 / 3.0) < 1e-12, "magnetisation slope 1/3 at 0");
    for (double x : {-60.0, 60.0})
    {
        const double asymptote = x > 0 ? 1.0 - 1.0 / x : -1.0 - 1.0 / x;
        check(std::abs(magnet.value(x, &slope) - asymptote) < 1e-12,
              "magnetisation meets its asymptote at +-60");
        check(std::abs(slope - 1.0 / (x * x)) < 1e-9, "magnetisation slope 1/x^2 at +-60");
    }
    for (int i = 0; i <= 2560; ++i)
    {
        const double x = knot(law, 2560 + i);
        if (std::abs(magnet.value(x) + magnet.value(-x)) > 1e-13)
        {
            check(false, "magnetisation odd");
            break;
        }
    }
    const double error = fitError(law, section, 1e-3);
    check(error < 1e-9, "magnetisation fit");
    return error;
}

void checkScrambling(const std::vector<double>& block)
{
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, blockDoubles - 1})
        check(((bitsOf(block[i]) ^ brivane::mu::splitMix64(scrambleBase + i)) ^
               brivane::mu::splitMix64(scrambleBase + i)) == bitsOf(block[i]),
              "scrambling is its own inverse");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: modelgen <ModelDataBlock.cpp> <ModelDataPlain.bin>\n");
        return 2;
    }

    MeterLaw meter;
    meter.balance();
    meter.solveLoad(unityStageGain());
    meter.restGain = meter.gain(Dual(0.0)).v;
    const double windingLoad = meter.load;
    EngineMeter engineMeter;
    engineMeter.exact = meter;

    const CurveLaw curves[6] = {
        {"plate factor", 1.0, 1025.0, 2048, [](Dual q) { return tube.plateFactor(q); }},
        // Down to -1.5: the grid biased by the largest control voltage (below the side chain's
        // 250 V clip) at the highest plate voltage the rest state leaves.
        {"grid factor", -1.5, 0.1, 11999, [](Dual u) { return tube.gridFactor(u); }},
        {"grid conduction", conduction.threshold, conduction.threshold + conduction.span, 2048,
         [](Dual g) { return conduction(g); }, false, true},
        {"side-chain amplifier", -sideChain.span, sideChain.span, 4096, [](Dual x) { return sideChain(x); },
         true, true},
        {"meter law", 0.0, 256.0, 2048, [&engineMeter](Dual cv) { return engineMeter(cv); }},
        {"magnetisation", -60.0, 60.0, 5120, [](Dual x) { return langevin(x); }},
    };
    const double pairs[6] = {tube.currentScale(), windingLoad,          sideChain.drive,
                             sideChainCorner,     conduction.threshold, 1.0 / conduction.sourceResistance};

    const FittedBlock fitted = fitBlock(curves, pairs, engineMeter);
    // Every law monotone, every fitted slope non-negative.
    for (int k = 0; k < 6; ++k)
        checkMonotone(curves[k], fitted.sections[k]);
    FitErrors errors{};
    checkTubeFactors(curves, fitted.sections, errors);
    checkGridConduction(fitted.sections[2]);
    checkSideChainAmplifier(curves[3], fitted.sections[3]);
    checkMeterLaw(curves[4], fitted.sections[4], meter, engineMeter);
    errors.magnetisation = checkMagnetisation(curves[5], fitted.sections[5]);
    checkScrambling(fitted.block);

    // The rest point the laws give, for the record.
    const Lookup meterCurve{fitted.sections[4]}, cond{fitted.sections[2]};
    const auto rest = meter.solve(meter.split, Dual(circuit.biasVoltage));
    std::printf("modelgen: rest currents %.3f / %.3f mA at split %.4f, rest gain %.3f into %.0f Ohm; "
                "gain reduction %.1f / %.1f / %.1f dB at 10 / 40 / 100 V\n",
                rest.x[0].v * 1e3, rest.x[1].v * 1e3, meter.split, meter.restGain, windingLoad,
                meterCurve.value(10.0), meterCurve.value(40.0), meterCurve.value(100.0));
    std::printf("modelgen: fit error plate %.2g, grid %.2g, magnetisation %.2g; conduction cap %.3f V\n",
                errors.plate, errors.grid, errors.magnetisation, cond.value(1e9));

    if (failures > 0)
        return 1;
    if (!writeFiles(fitted.block, argv[1], argv[2]))
    {
        std::fprintf(stderr, "modelgen: cannot write the output files\n");
        return 1;
    }
    return 0;
}
