#include "engine/mu/Resonance.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace brivane::mu
{
namespace
{

using Complex = std::complex<double>;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr int gridPoints = 192;
constexpr int bandPoints = 96;
constexpr int tapCount = 8;

// The analog second-order low-pass the design imitates.
Complex analogTarget(double f, double f0, double q) noexcept
{
    const double x = f / f0;
    return 1.0 / Complex(1.0 - x * x, x / q);
}

void polesFor(ResonancePoles poles, double f0, double q, double fs, double& a1, double& a2) noexcept
{
    if (poles == ResonancePoles::mapped)
    {
        const Complex s = std::sqrt(Complex(1.0 / (4.0 * q * q) - 1.0, 0.0));
        const double w0 = twoPi * f0;
        const Complex p1 = std::exp(w0 * (-1.0 / (2.0 * q) + s) / fs);
        const Complex p2 = std::exp(w0 * (-1.0 / (2.0 * q) - s) / fs);
        a1 = -(p1.real() + p2.real());
        a2 = (p1 * p2).real();
        return;
    }
    const double w = twoPi * std::min(f0, 0.45 * fs) / fs;
    const double alpha = std::sin(w) / (2.0 * q);
    a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
}

// Gauss-Jordan elimination with partial pivoting over the rows not yet used; false when a pivot
// is too small to trust.
bool solve(double (&m)[tapCount][tapCount + 1], double (&x)[tapCount]) noexcept
{
    bool used[tapCount] = {};
    int pivotRow[tapCount] = {};
    for (int col = 0; col < tapCount; ++col)
    {
        int best = -1;
        for (int row = 0; row < tapCount; ++row)
            if (!used[row] && (best < 0 || std::abs(m[row][col]) > std::abs(m[best][col])))
                best = row;
        if (!(std::abs(m[best][col]) > 1e-300))
            return false;
        used[best] = true;
        pivotRow[col] = best;

        const double inverse = 1.0 / m[best][col];
        for (int k = 0; k <= tapCount; ++k)
            m[best][k] *= inverse;
        for (int row = 0; row < tapCount; ++row)
        {
            if (row == best)
                continue;
            const double factor = m[row][col];
            if (factor != 0.0)
                for (int k = 0; k <= tapCount; ++k)
                    m[row][k] -= factor * m[best][k];
        }
    }
    for (int col = 0; col < tapCount; ++col)
        x[col] = m[pivotRow[col]][tapCount];
    return true;
}

} // namespace

ResonanceCandidate designResonanceCandidate(ResonancePoles poles, double f0, double q, double fs) noexcept
{
    ResonanceCandidate result;
    const double fmax = std::min(0.45 * fs, 24000.0);
    const double fhi = 0.49 * fs;

    double a1 = 0.0, a2 = 0.0;
    polesFor(poles, f0, q, fs, a1, a2);

    // Normal equations, seeded with a heavily weighted constraint of unity gain at 0 Hz.
    const double d = 1.0 / (1.0 + a1 + a2);
    double m[tapCount][tapCount + 1];
    for (int k = 0; k < tapCount; ++k)
    {
        for (int l = 0; l < tapCount; ++l)
            m[k][l] = 100.0 * d * d;
        m[k][tapCount] = 100.0 * d;
    }

    auto frequencyAt = [&](int i)
    { return i < bandPoints ? (i + 1) * fmax / bandPoints : fmax + (i - 95) * (fhi - fmax) / bandPoints; };

    auto basis = [&](double f, Complex(&e)[tapCount])
    {
        const double omega = twoPi * f / fs;
        const Complex z1 = std::polar(1.0, -omega);
        const Complex denominator = 1.0 + a1 * z1 + a2 * std::polar(1.0, -2.0 * omega);
        for (int k = 0; k < tapCount; ++k)
            e[k] = std::polar(1.0, -k * omega) / denominator;
    };

    for (int i = 0; i < gridPoints; ++i)
    {
        const double f = frequencyAt(i);
        const double weight = i < bandPoints ? 1.0 : 0.001;
        Complex e[tapCount];
        basis(f, e);
        const Complex target = analogTarget(f, f0, q);
        for (int k = 0; k < tapCount; ++k)
        {
            for (int l = 0; l < tapCount; ++l)
                m[k][l] += weight * (e[k] * std::conj(e[l])).real();
            m[k][tapCount] += weight * (e[k] * std::conj(target)).real();
        }
    }

    double taps[tapCount];
    if (!solve(m, taps))
        return result;

    // A not-a-number deviation disqualifies the candidate rather than being skipped.
    double error = 0.0;
    for (int i = 0; i < bandPoints; ++i)
    {
        const double f = frequencyAt(i);
        Complex e[tapCount];
        basis(f, e);
        Complex response = 0.0;
        for (int k = 0; k < tapCount; ++k)
            response += taps[k] * e[k];
        const double x = f / f0;
        const double deviation = std::abs(response * Complex(1.0 - x * x, x / q) - 1.0);
        if (deviation > error || std::isnan(deviation))
            error = deviation;
    }

    result.valid = true;
    std::copy(std::begin(taps), std::end(taps), result.coefficients.b.begin());
    result.coefficients.a1 = a1;
    result.coefficients.a2 = a2;
    result.error = error;
    return result;
}

void designResonance(ResonanceCoefficients& block, double frequency, double quality, double rate) noexcept
{
    double best = 1e300;
    for (auto poles : {ResonancePoles::mapped, ResonancePoles::bilinear})
    {
        const auto candidate = designResonanceCandidate(poles, frequency, quality, rate);
        if (candidate.valid && std::isfinite(candidate.error) && candidate.error < best)
        {
            block = candidate.coefficients;
            best = candidate.error;
        }
    }
}

void ResonanceFilter::reset() noexcept
{
    for (auto& slot : inputRing)
        slot = {0.0, 0.0};
    y1 = {0.0, 0.0};
    y2 = {0.0, 0.0};
    index = 0;
}

} // namespace brivane::mu
