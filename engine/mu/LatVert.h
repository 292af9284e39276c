#pragma once

#include <cstdint>

namespace brivane::mu
{

// The lateral/vertical blend of a unit's two sides, as far as its ramp has gone: position 0 is
// left/right, `fullPosition` fully lateral/vertical.
struct LatVert
{
    static constexpr int32_t fullPosition = 40;

    struct Pair
    {
        double first;
        double second;
    };

    static Pair encode(double a, double b, int32_t position) noexcept
    {
        if (position == fullPosition)
            return {a + b, b - a};
        if (position > 0 && position < fullPosition)
        {
            const double k = position / static_cast<double>(fullPosition);
            return {a + k * b, b - k * a};
        }
        return {a, b};
    }

    // The exact inverse of encode at the same position.
    static Pair decode(double p0, double p1, int32_t position) noexcept
    {
        if (position == fullPosition)
            return {(p0 - p1) / 2.0, (p0 + p1) / 2.0};
        if (position > 0 && position < fullPosition)
        {
            const double k = position / static_cast<double>(fullPosition);
            const double scale = 1.0 / (1.0 + k * k);
            return {(p0 - k * p1) * scale, (p1 + k * p0) * scale};
        }
        return {p0, p1};
    }
};

} // namespace brivane::mu
