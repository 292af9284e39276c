#pragma once

#include <algorithm>
#include <cmath>

namespace brivane::needle
{
// The 0 mark of the meters' amplitude scale: 10^(-3/20).
constexpr float zeroMark = 0.70794576f;
constexpr float smoothingSeconds = 0.065f;

// A reading that is not finite is no signal, so it can never stick in a needle.
inline float finiteOrZero(float reading) noexcept
{
    return std::isfinite(reading) ? reading : 0.0f;
}

// The needle target for g dB of gain reduction: none holds the 0 mark, 20 dB or more swings
// it 20 dB to the left.
inline float reductionTarget(float reductionDb) noexcept
{
    const float g = std::clamp(finiteOrZero(reductionDb), 0.0f, 20.0f);
    return std::pow(10.0f, (-3.0f - g) / 20.0f);
}

// The needle target for a linear amplitude: -18 dB full scale reads 0, silence reads -60.
inline float levelTarget(float amplitude) noexcept
{
    const float v = finiteOrZero(amplitude);
    const float level = v > 0.0f ? std::max(20.0f * std::log10(v), -60.0f) : -60.0f;
    return std::pow(10.0f, (level + 18.0f - 3.0f) / 20.0f);
}

// How much of the distance to its target a needle keeps after a tick of this length.
inline float keepFactor(double elapsedSeconds) noexcept
{
    // A clock that runs backwards or reports nonsense moves nothing rather than poisoning the state.
    if (!(elapsedSeconds >= 0.0))
        return 1.0f;
    return std::exp((float)elapsedSeconds / -smoothingSeconds);
}

inline float step(float level, float target, float keep) noexcept
{
    return level + (std::min(1.0f, target) - level) * (1.0f - keep);
}
} // namespace brivane::needle
