#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace brivane::mu
{

// The unit's hiss: per channel the sum of two linear congruential draws, scaled to unit variance,
// through a one-pole low-pass at the noise level.
struct NoiseSource
{
    // Side B's generator starts from side A's seed with these bits flipped.
    static constexpr uint32_t sideBSeedFlip = 0x8e9ba8a8u;

    uint32_t noiseSeedBase = 0;
    std::array<uint32_t, 2> noiseState{0u, 0u};
    std::array<double, 2> noiseLowPass{0.0, 0.0};
    double noiseCoefficient = 0; // the low-pass pole
    double noiseLevel = 0;       // 0 when off

    static std::array<uint32_t, 2> statesFor(uint32_t seed) noexcept { return {seed, seed ^ sideBSeedFlip}; }

    // A new seed: both generators start from it.
    void seed(uint32_t base) noexcept
    {
        noiseSeedBase = base;
        noiseState = statesFor(base);
    }
    // Both generators back to the seed, the low-pass at rest.
    void restart() noexcept
    {
        noiseLowPass = {0.0, 0.0};
        noiseState = statesFor(noiseSeedBase);
    }

    bool isOn() const noexcept { return noiseLevel > 0.0; }

    // The next noise sample of a channel.
    double next(int channel) noexcept
    {
        const auto c = static_cast<std::size_t>(channel);
        uint32_t& state = noiseState[c];
        const uint32_t s1 = state * 1664525u + 1013904223u;
        const uint32_t s2 = s1 * 1664525u + 1013904223u;
        state = s2;
        // The sum of two uniforms in [-1, 1) has variance 2/3.
        const double w =
            (static_cast<int32_t>(s2) * 0x1.0p-31 + static_cast<int32_t>(s1) * 0x1.0p-31) * 1.224744871391589;
        double& low = noiseLowPass[c];
        low = low * noiseCoefficient + w * (1.0 - noiseCoefficient);
        return low * noiseLevel;
    }
};

// The mains hum: one sine for all of the unit's channels.
struct HumSource
{
    double humPhase = 0;
    double humAmplitude = 0; // 0 when off
    double humIncrement = 0; // radians per sample

    void restart() noexcept { humPhase = 0.0; }

    double next() noexcept
    {
        if (!(humAmplitude > 0.0))
            return 0.0;
        const double hum = humAmplitude * std::sin(humPhase);
        humPhase += humIncrement;
        if (humPhase > 2.0 * std::numbers::pi)
            humPhase -= 2.0 * std::numbers::pi;
        return hum;
    }
};

} // namespace brivane::mu
