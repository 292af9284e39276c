#include "engine/mu/Settings.h"

#include "engine/mu/SplitMix64.h"

namespace brivane::mu
{
namespace
{
// The state is the previous output, not a counter, so each draw chains on the last one.
struct Draws
{
    uint64_t x;

    double uniform() noexcept
    {
        x = splitMix64(x + 0x9e3779b97f4a7c15ull);
        return static_cast<double>(x >> 11) * 0x1.0p-53;
    }

    // Sum of four uniforms, centred: bell-shaped in [-2, 2).
    double bell() noexcept
    {
        double s = uniform();
        s += uniform();
        s += uniform();
        s += uniform();
        return s - 2.0;
    }
};
} // namespace

Tolerance Tolerance::fromSeed(uint64_t seed, int32_t channelIndex) noexcept
{
    if (seed == 0)
        return {};

    // channelIndex + 1 wraps as a signed 32-bit value before it is widened.
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(channelIndex) + 1u);
    const auto channelKey = static_cast<uint64_t>(static_cast<int64_t>(next));
    Draws draws{seed ^ (channelKey * 0x5851f42d4c957f2dull)};
    draws.uniform();

    Tolerance t;
    t.outputOffsetDb = draws.bell() * 0.25 * 0.5;
    t.thresholdOffsetDb = draws.bell() * 0.25 * 0.5;
    t.timingFactor = draws.bell() * 0.1 * 0.5 + 1.0;
    t.transformerFactor = draws.bell() * 0.1 * 0.5 + 1.0;
    t.tubeFactor = draws.bell() * 0.1 * 0.5 + 1.0;
    return t;
}

} // namespace brivane::mu
