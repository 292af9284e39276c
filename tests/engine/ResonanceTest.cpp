/*
 * Checks the second-order resonance filter and its design routine against the analog low-pass 1 /
 * (1 - x^2 + j x / q), with x = f / f0. Helpers feed a unit impulse through the filter, transform
 * the response at chosen frequencies and boil the comparison with the analog curve down to one
 * worst-case figure. That figure then judges which of two pole placements the design picks. Other
 * tests cover filter history, pole positions, the resonance peak and input that cannot be designed
 * for. Each test builds its own coefficients and filters, so their order does not matter.
 */
#include "engine/mu/Resonance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace brivane::mu
{
namespace
{

using Complex = std::complex<double>;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Impulse response of the filter as it runs, both sides.
std::vector<double> impulseResponse(const ResonanceCoefficients& c, size_t length, int side = 0)
{
    // A new filter per call keeps history from an earlier response out of this one.
    ResonanceFilter filter;
    filter.setCoefficients(c);
    std::vector<double> h(length);
    for (size_t n = 0; n < length; ++n)
    {
        double out[2] = {};
        const double x = n == 0 ? 1.0 : 0.0;
        filter.process(out, side == 0 ? x : 0.0, side == 1 ? x : 0.0);
        h[n] = out[side];
    }
    return h;
}

// Evaluates the Fourier sum directly at one frequency, so f need not fall on an FFT bin. The sum
// stops with h, so the response must have died away by then.
Complex spectrumAt(const std::vector<double>& h, double f, double fs)
{
    Complex sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -twoPi * f * (double)n / fs);
    return sum;
}

// At f = f0 the real part vanishes and the magnitude equals q; at 0 Hz the result is exactly 1.
Complex analog(double f, double f0, double q)
{
    const double x = f / f0;
    return 1.0 / Complex(1.0 - x * x, x / q);
}

// How far the analog target itself strays from a plain wire over the audio band: a design is
// only worth having when its error is a small fraction of this.
double targetDeviation(double f0, double q, double fs)
{
    // At 192 kHz, 0.45 fs is 86400 Hz and the 24 kHz limit applies; the rate-dependent limit takes
    // over below about 53.3 kHz.
    const double top = std::min(0.45 * fs, 24000.0);
    double worst = 0.0;
    // The grid starts at i = 1 because the target is 1 at 0 Hz and deviates by nothing there.
    for (int i = 1; i <= 200; ++i)
        worst = std::max(worst, std::abs(analog(top * i / 200.0, f0, q) - 1.0));
    return worst;
}

// Largest relative deviation from the analog low-pass over the audio band, measured on the
// filter's impulse response.
double bandError(const ResonanceCoefficients& c, double f0, double q, double fs)
{
    // Long enough for the ringing to vanish: mapped poles at 20 kHz with q 3 and a 192 kHz rate
    // shrink by exp(-0.109) per sample.
    const auto h = impulseResponse(c, 4096);
    const double top = std::min(0.45 * fs, 24000.0);
    double worst = 0.0;
    for (int i = 1; i <= 200; ++i)
    {
        const double f = top * i / 200.0;
        // The ratio is complex, so a phase error counts as much as a gain error of the same size.
        worst = std::max(worst, std::abs(spectrumAt(h, f, fs) / analog(f, f0, q) - 1.0));
    }
    return worst;
}

// Exact comparison is intended: default coefficients must act as a plain wire without any
// rounding, and different signals on the two sides would expose a swap.
TEST(ResonanceFilterRun, DefaultBlockPassesBothSidesUnchanged)
{
    ResonanceFilter filter;
    for (int n = 0; n < 20; ++n)
    {
        double out[2] = {};
        const double a = std::sin(0.3 * n), b = n * 0.25 - 1.0;
        filter.process(out, a, b);
        EXPECT_EQ(out[0], a);
        EXPECT_EQ(out[1], b);
    }
}

TEST(ResonanceFilterRun, SidesAreIndependentAndResetClearsHistory)
{
    ResonanceCoefficients c;
    designResonance(c, 20000.0, 3.0, 192000.0);
    const auto a = impulseResponse(c, 64, 0);
    const auto b = impulseResponse(c, 64, 1);
    EXPECT_EQ(a, b);

    ResonanceFilter filter;
    filter.setCoefficients(c);
    double out[2];
    // Opposite constants fill the history of both sides, so anything that survives the reset shows
    // up in the impulse response below.
    for (int n = 0; n < 30; ++n)
        filter.process(out, 1.0, -1.0);
    filter.reset();
    // Reset clears history but must keep the coefficients, since the replay below does not set
    // them again.
    EXPECT_EQ(filter.getCoefficients(), c);
    for (size_t n = 0; n < 64; ++n)
    {
        filter.process(out, n == 0 ? 1.0 : 0.0, 0.0);
        EXPECT_EQ(out[0], a[n]) << n;
        // Side B stays at exactly zero while side A rings, which rules out both crosstalk and
        // leftover history.
        EXPECT_EQ(out[1], 0.0);
    }
}

struct PoleCase
{
    double quality;
    int sign; // sign of the discriminant a1^2 - 4 a2: real, double or complex poles
};

TEST(ResonanceDesign, QualityDecidesThePoleKind)
{
    const double f0 = 30000.0, fs = 192000.0;
    // The analog radicand 1 / (4 q^2) - 1 is about 1.78 for q 0.3, zero for 0.5 and about -0.97
    // for 3, which gives two real poles, a double pole and a complex pair.
    for (const PoleCase& c : {PoleCase{0.3, 1}, PoleCase{0.5, 0}, PoleCase{3.0, -1}})
    {
        SCOPED_TRACE(c.quality);
        const auto candidate = designResonanceCandidate(ResonancePoles::mapped, f0, c.quality, fs);
        ASSERT_TRUE(candidate.valid);
        const double a1 = candidate.coefficients.a1, a2 = candidate.coefficients.a2;
        const double discriminant = a1 * a1 - 4.0 * a2;
        // The double pole needs a tolerance because rounding can push the discriminant slightly to
        // either side of zero.
        if (c.sign == 0)
            EXPECT_NEAR(discriminant, 0.0, 1e-12);
        else
            EXPECT_EQ(discriminant > 0 ? 1 : -1, c.sign) << discriminant;

        // The poles are the analog ones mapped by exp(s / fs).
        const Complex root = std::sqrt(Complex(1.0 / (4.0 * c.quality * c.quality) - 1.0));
        // One pole is tested, the one with +root. For the complex pair its conjugate then
        // satisfies the polynomial too, because a1 and a2 are real.
        const Complex p = std::exp(twoPi * f0 * (-1.0 / (2.0 * c.quality) + root) / fs);
        EXPECT_NEAR(std::abs(p * p + a1 * p + a2), 0.0, 1e-12);
        EXPECT_LT(candidate.error, 0.2 * targetDeviation(f0, c.quality, fs));
    }
}

struct FitCase
{
    const char* name;
    double f0, q, fs;
};

TEST(ResonanceDesign, ChosenDesignIsTheBetterCandidateAndFitsTheBand)
{
    // Except in the last case f0 lies above half the sample rate, so the audio band sees just the
    // lower skirt of the resonance.
    const FitCase cases[] = {
        {"first resonance at 4 x 48 kHz", 600000.0, 3.0, 192000.0},
        {"first resonance at 4 x 44.1 kHz", 600000.0, 3.0, 176400.0},
        {"first resonance at 4 x 96 kHz", 600000.0, 3.0, 384000.0},
        {"second resonance at 4 x 48 kHz", 317503.83, 0.14472593, 192000.0},
        {"second resonance at 96 kHz, no oversampling", 317503.83, 0.14472593, 96000.0},
        {"in-band resonance", 20000.0, 3.0, 192000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResonanceCoefficients block;
        designResonance(block, c.f0, c.q, c.fs);
        // A default block is a plain wire, so finding one here would mean that no design was
        // stored.
        ASSERT_NE(block, ResonanceCoefficients{});

        const auto mapped = designResonanceCandidate(ResonancePoles::mapped, c.f0, c.q, c.fs);
        const auto bilinear = designResonanceCandidate(ResonancePoles::bilinear, c.f0, c.q, c.fs);
        // An invalid candidate gets a huge error so that it loses the minimum taken below.
        const double mappedError = mapped.valid ? bandError(mapped.coefficients, c.f0, c.q, c.fs) : 1e300;
        const double bilinearError =
            bilinear.valid ? bandError(bilinear.coefficients, c.f0, c.q, c.fs) : 1e300;
        const double chosenError = bandError(block, c.f0, c.q, c.fs);
        const double deviation = targetDeviation(c.f0, c.q, c.fs);
        std::printf(
            "[ figures  ] %s: band error %.3g of a %.3g deviation (mapped poles %.3g, bilinear %.3g)\n",
            c.name, chosenError, deviation, mappedError, bilinearError);
        // Exact equality holds when the block carries one candidate's coefficients unchanged,
        // because bandError then repeats the same arithmetic.
        EXPECT_EQ(chosenError, std::min(mappedError, bilinearError));
        EXPECT_LT(chosenError, 0.2 * deviation);
    }
}

TEST(ResonanceDesign, InBandResonancePeaksWhereTheAnalogOneDoes)
{
    const double f0 = 20000.0, q = 3.0, fs = 192000.0;
    ResonanceCoefficients block;
    designResonance(block, f0, q, fs);
    const auto h = impulseResponse(block, 8192);

    double bestF = 0.0, bestGain = 0.0;
    // The 5 Hz grid limits how precisely the peak can be located, hence the 10 Hz tolerance below.
    for (double f = 15000.0; f <= 24000.0; f += 5.0)
    {
        const double gain = std::abs(spectrumAt(h, f, fs));
        if (gain > bestGain)
        {
            bestGain = gain;
            bestF = f;
        }
    }
    // Second-order low-pass: peak at f0 sqrt(1 - 1 / (2 q^2)), height q / sqrt(1 - 1 / (4 q^2)).
    EXPECT_NEAR(bestF, f0 * std::sqrt(1.0 - 1.0 / (2.0 * q * q)), 10.0);
    // For q 3 the peak lies near 19437 Hz with a height of about 3.043, and 0.003 of error is
    // allowed.
    EXPECT_NEAR(bestGain, q / std::sqrt(1.0 - 1.0 / (4.0 * q * q)), 1e-3 * q);
    // Unity gain at 0 Hz is a heavily weighted constraint of the fit, not an exact one.
    EXPECT_NEAR(std::abs(spectrumAt(h, 0.0, fs)), 1.0, 1e-4);
}

TEST(ResonanceDesign, FrequencyAboveTheBandLimitStillDesignsTheSecondCandidate)
{
    const double fs = 192000.0;
    // 600 kHz exceeds 0.45 fs = 86400 Hz, so both calls must end up with the same poles. The
    // numerators are not compared.
    const auto high = designResonanceCandidate(ResonancePoles::bilinear, 600000.0, 3.0, fs);
    const auto limited = designResonanceCandidate(ResonancePoles::bilinear, 0.45 * fs, 3.0, fs);
    ASSERT_TRUE(high.valid);
    EXPECT_EQ(high.coefficients.a1, limited.coefficients.a1);
    EXPECT_EQ(high.coefficients.a2, limited.coefficients.a2);
    EXPECT_TRUE(std::isfinite(high.error));
}

TEST(ResonanceDesign, UnusableDesignLeavesTheBlockAlone)
{
    ResonanceCoefficients block;
    // The marker separates a block left untouched from one that was reset to its defaults.
    block.b[3] = 0.25;
    const auto before = block;
    designResonance(block, std::nan(""), 3.0, 192000.0);
    EXPECT_EQ(block, before);
}

} // namespace
} // namespace brivane::mu
