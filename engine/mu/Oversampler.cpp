#include "engine/mu/Oversampler.h"

#include <algorithm>

namespace brivane::mu
{

void Oversampler::prepare() noexcept
{
    for (size_t s = 0; s < 2; ++s)
    {
        upLong[s].design();
        downLong[s].design();
        upShort[s].design();
        downShort[s].design();
    }
    pendingHalfRate = {0.0, 0.0};
}

void Oversampler::reset() noexcept
{
    for (size_t s = 0; s < 2; ++s)
    {
        upLong[s].reset();
        downLong[s].reset();
        upShort[s].reset();
        downShort[s].reset();
    }
    pendingHalfRate = {0.0, 0.0};
}

std::array<double, 4> Oversampler::upsample(int side, double x) noexcept
{
    const auto i = static_cast<size_t>(side);
    const HalfBandLong::Output half = upLong[i].upsample(x);
    const HalfBandShort::Output first = upShort[i].upsample(half.u0);
    const HalfBandShort::Output second = upShort[i].upsample(half.u1);
    return {first.y0, first.y1, second.y0, second.y1};
}

double Oversampler::downsample(int side, const std::array<double, 4>& y) noexcept
{
    const auto i = static_cast<size_t>(side);
    const double d1 = downShort[i].downsample(y[0], y[1]);
    const double d2 = downShort[i].downsample(y[2], y[3]);
    const double out = downLong[i].downsample(pendingHalfRate[i], d1);
    pendingHalfRate[i] = d2;
    return out;
}

void Oversampler::upBlock(int side, const double* in, int32_t count, double* up) noexcept
{
    const auto s = static_cast<size_t>(side);
    count = std::min(count, maxBlock);
    float narrow[2 * maxBlock], half[2 * maxBlock], sums[2 * maxBlock], centres[2 * maxBlock];
    for (int32_t n = 0; n < count; ++n)
        narrow[n] = (float)in[n];
    upLong[s].upBlock(narrow, count, sums, centres);
    for (int32_t n = 0; n < count; ++n)
    {
        half[2 * n] = 2.0f * sums[n];
        half[2 * n + 1] = centres[n];
    }
    upShort[s].upBlock(half, 2 * count, sums, centres);
    for (int32_t m = 0; m < 2 * count; ++m)
    {
        up[2 * m] = 2.0 * (double)sums[m];
        up[2 * m + 1] = (double)centres[m];
    }
}

void Oversampler::downBlock(int side, const double* stepped, int32_t count, const double* gains,
                            double* out) noexcept
{
    const auto s = static_cast<size_t>(side);
    count = std::min(count, maxBlock);
    float a[2 * maxBlock], b[2 * maxBlock], sums[2 * maxBlock], centres[2 * maxBlock];
    for (int32_t m = 0; m < 2 * count; ++m)
    {
        a[m] = (float)stepped[2 * m];
        b[m] = (float)stepped[2 * m + 1];
    }
    downShort[s].downBlock(a, b, 2 * count, sums, centres);
    double d[2 * maxBlock];
    for (int32_t m = 0; m < 2 * count; ++m)
        d[m] = 0.5 * (double)centres[m] + (double)sums[m];

    for (int32_t n = 0; n < count; ++n)
    {
        a[n] = (float)(n == 0 ? pendingHalfRate[s] : d[2 * n - 1]);
        b[n] = (float)d[2 * n];
    }
    pendingHalfRate[s] = d[2 * count - 1];
    downLong[s].downBlock(a, b, count, sums, centres);
    for (int32_t n = 0; n < count; ++n)
        out[n] = (0.5 * (double)centres[n] + (double)sums[n]) * gains[n];
}

} // namespace brivane::mu
