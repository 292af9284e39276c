#pragma once

#include <cstdint>
#include <vector>

namespace brivane
{
// The dry signal delayed by the engine's latency, so that dry and processed stay aligned.
struct DryDelay
{
    std::vector<float> ring{0.0f}; // latency + 1 samples
    int32_t writeIndex = 0;        // slot written last

    void prepare(int32_t latency)
    {
        ring.assign((size_t)latency + 1, 0.0f);
        writeIndex = 0;
    }

    void clear() noexcept
    {
        std::fill(ring.begin(), ring.end(), 0.0f);
        writeIndex = 0;
    }

    // In place: each sample becomes the input of `latency` samples earlier.
    void process(float* samples, int32_t numSamples) noexcept
    {
        const auto length = (int32_t)ring.size();
        auto* slots = ring.data();
        for (int32_t i = 0; i < numSamples; ++i)
        {
            writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
            slots[writeIndex] = samples[i];
            samples[i] = slots[writeIndex + 1 < length ? writeIndex + 1 : 0];
        }
    }
};
} // namespace brivane
