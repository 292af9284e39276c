#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace brivane::mu
{

// Kaiser-windowed half-band low-pass with 2 halfLength + 1 taps: writes its odd-indexed taps
// (n = -halfLength, -halfLength + 2, ..., halfLength; halfLength + 1 of them), scaled so that they
// add up to 0.5 and rounded to float. The centre tap 0.5 and the zero even taps are implicit.
void designHalfBandTaps(float* taps, int halfLength, double beta) noexcept;

// Modified Bessel function I0 by its power series, 64 terms.
double besselI0(double z) noexcept;

// One 2x stage of a half-band interpolator or decimator. Only the odd taps are multiplied; the
// other polyphase branch is a pure delay. Histories are mirrored rings (each value written twice),
// so every convolution reads contiguous memory; a ring has one slot more than the taps, so the
// windows of two pushes in a row are both still whole after the second.
template <int halfLength, int betaTimesTen> class HalfBandStage
{
public:
    static constexpr int tapCount = halfLength + 1;
    static constexpr double beta = betaTimesTen / 10.0;
    static_assert(halfLength % 2 == 1, "the odd taps of a half-band reach an odd distance");

    // Fills the taps and clears the histories.
    void design() noexcept
    {
        designHalfBandTaps(taps.data(), halfLength, beta);
        reset();
    }

    // Clears the histories, keeps the taps.
    void reset() noexcept
    {
        upRing.fill(0.0f);
        downRingA.fill(0.0f);
        downRingB.fill(0.0f);
        upIndex = 0;
        downIndex = {0, 0};
    }

    const std::array<float, tapCount>& getTaps() const noexcept { return taps; }

    // Pushes one input into the up-sampler's ring; returns its history, newest first.
    const float* pushUpWindow(float x) noexcept
    {
        upIndex = (upIndex == 0 ? ringSize : upIndex) - 1;
        upRing[(std::size_t)upIndex] = x;
        upRing[(std::size_t)(upIndex + ringSize)] = x;
        return upRing.data() + upIndex;
    }

    // Stores one pair of inputs of the down-sampler: a feeds the convolution, b the centre tap.
    // Returns a's history and sets the centre value.
    const float* pushDownWindow(float a, float b, float& centre) noexcept
    {
        downIndex[0] = (downIndex[0] == 0 ? ringSize : downIndex[0]) - 1;
        downIndex[1] = (downIndex[1] == 0 ? ringSize : downIndex[1]) - 1;
        downRingA[(std::size_t)downIndex[0]] = a;
        downRingA[(std::size_t)(downIndex[0] + ringSize)] = a;
        downRingB[(std::size_t)downIndex[1]] = b;
        downRingB[(std::size_t)(downIndex[1] + ringSize)] = b;
        centre = downRingB[(std::size_t)(downIndex[1] + centreOffset + 1)];
        return downRingA.data() + downIndex[0];
    }

    // Largest count the block forms take at once.
    static constexpr int maxBlock = 128;

    // count (at most maxBlock) pushes into the up-sampler at once: for each input the
    // convolution pushUp would give, and the centre value upCentre would read after it.
    void upBlock(const float* in, int count, float* sums, float* centres) noexcept
    {
        runBlock(upRing, upIndex, in, count, sums, centres, centreOffset);
    }

    // count (at most maxBlock) pairs into the down-sampler at once: for each pair the
    // convolution of a's history and the centre value of b's, as pushDownWindow gives them.
    void downBlock(const float* a, const float* b, int count, float* sums, float* centres) noexcept
    {
        runBlock(downRingA, downIndex[0], a, count, sums, nullptr, 0);
        runBlock(downRingB, downIndex[1], b, count, nullptr, centres, centreOffset + 1);
    }

protected:
    // Pushes one input into the up-sampler's ring and returns the convolution over the odd taps.
    float pushUp(float x) noexcept { return convolve(pushUpWindow(x)); }

    float upCentre() const noexcept { return upRing[(std::size_t)(upIndex + centreOffset)]; }

    double downResult(const float* window, float centre) const noexcept
    {
        return 0.5 * (double)centre + (double)convolve(window);
    }

private:
    static constexpr int ringSize = tapCount + 1;
    // Delay of the pure-delay branch in input samples.
    static constexpr int centreOffset = (halfLength - 1) / 2;

    using Ring = std::array<float, 2 * ringSize>;

    // The block form of a run of pushes: the ring and the inputs laid out oldest first, each
    // output's convolution in the taps' order (four outputs at a time in the lanes of one
    // register where the processor has them), then the ring holds the newest values again.
    void runBlock(Ring& ring, int32_t& index, const float* in, int count, float* sums, float* centres,
                  int centreDelay) const noexcept
    {
        std::array<float, ringSize + maxBlock> line;
        for (int j = 0; j < ringSize; ++j)
            line[(std::size_t)(ringSize - 1 - j)] = ring[(std::size_t)(index + j)];
        for (int n = 0; n < count; ++n)
            line[(std::size_t)(ringSize + n)] = in[n];
        const float* newest = line.data() + ringSize;

        if (sums != nullptr)
        {
            int n = 0;
#if defined(__SSE2__)
            for (; n + 4 <= count; n += 4)
            {
                __m128 sum = _mm_setzero_ps();
                for (int j = 0; j < tapCount; ++j)
                    sum = _mm_add_ps(
                        sum, _mm_mul_ps(_mm_set1_ps(taps[(std::size_t)j]), _mm_loadu_ps(newest + n - j)));
                _mm_storeu_ps(sums + n, sum);
            }
#endif
            for (; n < count; ++n)
            {
                float sum = 0.0f;
                for (int j = 0; j < tapCount; ++j)
                    sum += taps[(std::size_t)j] * newest[n - j];
                sums[n] = sum;
            }
        }
        if (centres != nullptr)
            for (int n = 0; n < count; ++n)
                centres[n] = newest[n - centreDelay];

        const float* last = newest + count - 1;
        index = 0;
        for (int j = 0; j < ringSize; ++j)
        {
            ring[(std::size_t)j] = last[-j];
            ring[(std::size_t)(j + ringSize)] = last[-j];
        }
    }

    float convolve(const float* history) const noexcept
    {
        float sum = 0.0f;
        for (int j = 0; j < tapCount; ++j)
            sum += taps[(std::size_t)j] * history[j];
        return sum;
    }

    std::array<float, tapCount> taps{};
    std::array<float, 2 * ringSize> upRing{};
    std::array<float, 2 * ringSize> downRingA{};
    std::array<float, 2 * ringSize> downRingB{};
    int32_t upIndex = 0;
    std::array<int32_t, 2> downIndex{0, 0};
};

// First stage, between the host rate and twice the host rate: 91-tap half-band, beta 10.
class HalfBandLong : public HalfBandStage<45, 100>
{
public:
    struct Output
    {
        float u0, u1; // in time order
    };

    Output upsample(double x) noexcept
    {
        const float u0 = 2.0f * pushUp((float)x);
        return {u0, upCentre()};
    }

    // p: the earlier half-rate sample (the second one of the previous host sample), d: the later.
    double downsample(double p, double d) noexcept
    {
        float centre;
        const float* window = pushDownWindow((float)p, (float)d, centre);
        return downResult(window, centre);
    }
};

// Second stage, between twice and four times the host rate: 23-tap half-band, beta 9.
class HalfBandShort : public HalfBandStage<11, 90>
{
public:
    struct Output
    {
        double y0, y1; // in time order
    };

    Output upsample(float u) noexcept
    {
        const float sum = pushUp(u);
        return {2.0 * (double)sum, (double)upCentre()};
    }

    double downsample(double s0, double s1) noexcept
    {
        float centre;
        const float* window = pushDownWindow((float)s0, (float)s1, centre);
        return downResult(window, centre);
    }
};

} // namespace brivane::mu
