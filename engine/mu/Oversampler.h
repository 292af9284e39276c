#pragma once

#include "engine/mu/HalfBand.h"

#include <array>
#include <cstdint>

namespace brivane::mu
{

// A unit's 4x round trip, per side: up through the long half-band stage then the short one,
// down through the short stage then the long one. The block form runs each filter over a whole
// run of host samples; a filter sees the same inputs in the same order as sample by sample.
class Oversampler
{
public:
    static constexpr int32_t maxBlock = 64;

    // Designs every stage's taps and clears the histories.
    void prepare() noexcept;
    // Clears every history and the pending half-rate samples; the taps stay.
    void reset() noexcept;

    // A side's host sample up to four oversampled ones in time order, and four back to one.
    std::array<double, 4> upsample(int side, double x) noexcept;
    double downsample(int side, const std::array<double, 4>& y) noexcept;

    // A run of count (at most maxBlock) host samples of a side up to 4 count oversampled ones.
    void upBlock(int side, const double* in, int32_t count, double* up) noexcept;
    // 4 count oversampled samples of a side back down to count host samples, each scaled by its
    // own gain.
    void downBlock(int side, const double* stepped, int32_t count, const double* gains, double* out) noexcept;

    std::array<HalfBandLong, 2> upLong;
    std::array<HalfBandLong, 2> downLong;
    std::array<HalfBandShort, 2> upShort;
    std::array<HalfBandShort, 2> downShort;
    // Per side, the second half-rate sample of the previous host sample, waiting for the
    // first stage's down-sampler.
    std::array<double, 2> pendingHalfRate{0.0, 0.0};
};

} // namespace brivane::mu
