#pragma once

#include <array>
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

    // The blend's ramp: the encoder's position moves one step per sample toward the target, and
    // the decoder's follows it delayed by the unit's latency through a ring.
    struct Ramp
    {
        static constexpr int32_t ringSize = 64;

        struct Positions
        {
            int32_t current;
            int32_t delayed;
        };

        int32_t blendPosition = 0;
        std::array<int32_t, ringSize> blendRing{};
        int32_t blendWriteIndex = 0;
        int32_t blendCountdown = 0;

        // At the target with the decoder caught up: both positions are the target.
        bool isSteadyAt(int32_t target) const noexcept
        {
            return blendPosition == target && blendCountdown == 0;
        }

        Positions advance(int32_t target, int32_t latency) noexcept
        {
            if (blendPosition != target)
            {
                blendPosition += blendPosition < target ? 1 : -1;
                blendCountdown = latency + 1;
            }
            else if (blendCountdown > 0)
            {
                --blendCountdown;
            }
            else
            {
                return {target, target};
            }

            blendRing[static_cast<std::size_t>(blendWriteIndex)] = blendPosition;
            const int32_t delayed =
                blendRing[static_cast<std::size_t>((blendWriteIndex + ringSize - latency) % ringSize)];
            blendWriteIndex = (blendWriteIndex + 1) % ringSize;
            return {blendPosition, delayed};
        }

        // Both positions at the target, the ring full of it.
        void settle(int32_t target) noexcept
        {
            blendPosition = target;
            blendRing.fill(target);
            blendWriteIndex = 0;
            blendCountdown = 0;
        }
    };
};

} // namespace brivane::mu
