#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivane::mu
{

// Two poles and eight feed-forward taps; the default passes its input unchanged.
struct ResonanceCoefficients
{
    std::array<double, 8> b{1, 0, 0, 0, 0, 0, 0, 0}; // b[0] multiplies the newest input
    double a1 = 0;                                   // denominator 1 + a1 z^-1 + a2 z^-2
    double a2 = 0;

    bool operator==(const ResonanceCoefficients&) const = default;
};

// The two ways of placing the poles of a resonance design.
enum class ResonancePoles
{
    mapped,   // the analog poles mapped by the matched z-transform
    bilinear, // the poles of the bilinear-transform low-pass at the (limited) frequency
};

struct ResonanceCandidate
{
    bool valid = false; // false when the least-squares system was singular
    ResonanceCoefficients coefficients;
    double error = 0; // largest in-band deviation from the analog target, relative
};

// One candidate: the given poles and the eight taps that fit the analog second-order low-pass
// 1 / (1 - x^2 + j x / q), x = f / frequency, by weighted least squares at the given rate.
ResonanceCandidate designResonanceCandidate(ResonancePoles poles, double frequency, double quality,
                                            double rate) noexcept;

// Writes the better of the two candidates into `block`; leaves it alone when neither qualifies.
void designResonance(ResonanceCoefficients& block, double frequency, double quality, double rate) noexcept;

// Runs one resonance design on both sides of a unit.
class ResonanceFilter
{
public:
    void setCoefficients(const ResonanceCoefficients& c) noexcept { coefficients = c; }
    const ResonanceCoefficients& getCoefficients() const noexcept { return coefficients; }

    // Clears the histories, keeps the coefficients.
    void reset() noexcept;

    void process(double out[2], double inA, double inB) noexcept
    {
        index = (index == 0 ? 8 : index) - 1;
        const auto slot = (std::size_t)index;
        inputRing[slot] = {inA, inB};
        inputRing[slot + 8] = {inA, inB};

#if defined(__SSE2__)
        // Both sides in the two lanes of one register, each lane in the scalar order below.
        const ResonanceCoefficients& c = coefficients;
        const __m128d last = _mm_loadu_pd(y1.data());
        __m128d y = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(_mm_set1_pd(c.b[0]), _mm_set_pd(inB, inA)),
                                          _mm_mul_pd(_mm_set1_pd(c.a1), last)),
                               _mm_mul_pd(_mm_set1_pd(c.a2), _mm_loadu_pd(y2.data())));
        for (std::size_t k = 1; k < 8; ++k)
            y = _mm_add_pd(y, _mm_mul_pd(_mm_set1_pd(c.b[k]), _mm_loadu_pd(inputRing[slot + k].data())));
        _mm_storeu_pd(y2.data(), last);
        _mm_storeu_pd(y1.data(), y);
        _mm_storeu_pd(out, y);
#else
        const double in[2] = {inA, inB};
        for (std::size_t side = 0; side < 2; ++side)
        {
            double y = coefficients.b[0] * in[side] - coefficients.a1 * y1[side] - coefficients.a2 * y2[side];
            for (std::size_t k = 1; k < 8; ++k)
                y += coefficients.b[k] * inputRing[slot + k][side];
            y2[side] = y1[side];
            y1[side] = y;
            out[side] = y;
        }
#endif
    }

private:
    ResonanceCoefficients coefficients;
    std::array<std::array<double, 2>, 16> inputRing{}; // written at i and i + 8
    std::array<double, 2> y1{}, y2{};
    int32_t index = 0;
};

} // namespace brivane::mu
