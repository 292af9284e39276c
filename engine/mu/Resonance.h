#pragma once

#include <array>
#include <cstdint>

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
    }

private:
    ResonanceCoefficients coefficients;
    std::array<std::array<double, 2>, 16> inputRing{}; // written at i and i + 8
    std::array<double, 2> y1{}, y2{};
    int32_t index = 0;
};

} // namespace brivane::mu
