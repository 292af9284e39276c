#include "engine/MuLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivane
{
namespace
{

using Set = juce::AudioChannelSet;

// A prepared stereo engine fed a programme block by block.
struct StereoRig
{
    MuLimiter engine;
    double rate;
    int position = 0;
    std::vector<float> a, b;

    explicit StereoRig(double r) : rate(r) { engine.prepare(Set::stereo(), rate); }

    // A loud 1 kHz sine on A, a quieter 1.5 kHz sine on B.
    double programme(int side, int n) const
    {
        const double t = n / rate;
        return side == 0 ? 0.9 * std::sin(2.0 * std::numbers::pi * 1000.0 * t)
                         : 0.1 * std::sin(2.0 * std::numbers::pi * 1500.0 * t);
    }

    void run(int samples, const MuLimiter::Parameters& p)
    {
        constexpr int block = 256;
        std::vector<float> x(block), y(block);
        for (int done = 0; done < samples; done += block)
        {
            const int length = std::min(block, samples - done);
            for (int n = 0; n < length; ++n)
            {
                x[static_cast<size_t>(n)] = static_cast<float>(programme(0, position + n));
                y[static_cast<size_t>(n)] = static_cast<float>(programme(1, position + n));
            }
            float* channels[] = {x.data(), y.data()};
            engine.process(channels, 2, length, p);
            a.insert(a.end(), x.begin(), x.begin() + length);
            b.insert(b.end(), y.begin(), y.begin() + length);
            position += length;
        }
    }
};

double largestJump(const std::vector<float>& y, size_t from, size_t to)
{
    double largest = 0;
    for (size_t n = std::max<size_t>(from, 1); n < to; ++n)
        largest = std::max(largest, static_cast<double>(std::abs(y[n] - y[n - 1])));
    return largest;
}

MuLimiter::Parameters limiting(int link)
{
    MuLimiter::Parameters p;
    p.inputA = p.inputB = 0;
    p.thresholdA = p.thresholdB = 9;
    p.timeA = p.timeB = 1;
    p.link = link;
    return p;
}

// Switching the link mode mid-stream merges or splits the side chains and ramps the Lat/Vert
// blend. Against runs that stay in either mode, the switch adds no click: the largest
// sample-to-sample step in the 20 ms after it stays near the programme's own. The side chains
// then settle to the new mode within a few milliseconds, so a side may briefly be under-reduced:
// linking lowers the loud side's control voltage to the merged one (about 1.8 times its own step
// with this programme), and when the lateral/vertical side chains take over from ones settled on
// a loud and a quiet side, the quiet side carries more of the loud one until the attack catches
// up (about 2.2 times). A click goes far beyond.
TEST(LimiterLink, SwitchingModesMidStreamMakesNoJump)
{
    struct Case
    {
        int from, to;
    };
    for (const Case c : {Case{0, 1}, {1, 0}, {0, 2}, {2, 1}})
    {
        SCOPED_TRACE(testing::Message() << "link " << c.from << " to " << c.to);
        const double rate = 48000.0;
        const int settle = static_cast<int>(0.4 * rate);
        StereoRig switched(rate), stays(rate), starts(rate);
        switched.run(settle, limiting(c.from));
        switched.run(settle, limiting(c.to));
        stays.run(2 * settle, limiting(c.from));
        starts.run(2 * settle, limiting(c.to));
        const auto at = static_cast<size_t>(settle);
        const size_t end = at + static_cast<size_t>(0.02 * rate);
        for (int side = 0; side < 2; ++side)
        {
            const auto output = [side](const StereoRig& rig) -> const std::vector<float>&
            { return side == 0 ? rig.a : rig.b; };
            const double after = largestJump(output(switched), at, end);
            const double own =
                std::max(largestJump(output(stays), at, end), largestJump(output(starts), at, end));
            EXPECT_LT(after, 2.5 * own) << "side " << side;
            for (float v : output(switched))
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

// The output gain is smoothed per host sample with the circuit's smoothing time; the circuit
// comes before it, so against a run without the change the ratio shows the ramp itself.
TEST(LimiterSettings, OutputGainChangesRampWithTheSmoothingTime)
{
    const double rate = 44100.0;
    MuLimiter::Parameters p = limiting(0);
    p.thresholdA = p.thresholdB = 0;
    StereoRig steady(rate), changed(rate);
    const int before = 2048, after = 8192;
    steady.run(before + after, p);
    changed.run(before, p);
    MuLimiter::Parameters louder = p;
    louder.outputA = 10; // taper entry 15 at +10 dB
    changed.run(after, louder);

    const mu::Circuit k;
    const double g0 = std::pow(10.0, k.outputTaper[10] / 20.0), g1 = std::pow(10.0, k.outputTaper[15] / 20.0);
    const double c = 1.0 - std::exp(-1.0 / (k.smoothingTime * rate));
    double g = g0;
    for (int n = before; n < before + after; ++n)
    {
        g += (g1 - g) * c;
        const double reference = steady.a[static_cast<size_t>(n)];
        if (std::abs(reference) > 0.05)
            ASSERT_NEAR(changed.a[static_cast<size_t>(n)] / reference, g / g0, 1e-6) << n;
        ASSERT_EQ(changed.b[static_cast<size_t>(n)], steady.b[static_cast<size_t>(n)])
            << n; // side B untouched
    }
    EXPECT_NEAR(g / g0, g1 / g0, 1e-3 * g1 / g0); // nine time constants on: the ramp has arrived
}

// The model is deterministic: the same input, seeds and settings give the same output; another
// tolerance seed gives another spread and another output.
TEST(LimiterSeeds, OutputFollowsTheSeedsAndNothingElse)
{
    auto output = [](int64_t toleranceSeed)
    {
        StereoRig rig(48000.0);
        MuLimiter::Parameters p = limiting(0);
        p.toleranceSeed = toleranceSeed;
        rig.run(4000, p);
        return rig.a;
    };
    EXPECT_EQ(output(0x1234), output(0x1234));
    EXPECT_NE(output(0x1234), output(0x4321));
}

// The circuit's coefficients follow the rate it runs at, oversampled or not: at rest a quiet
// tone comes out at the same level at every host rate.
TEST(LimiterRate, RestResponseDoesNotDependOnTheHostRate)
{
    auto levelDb = [](double rate, double frequency)
    {
        MuLimiter engine;
        engine.prepare(Set::mono(), rate);
        MuLimiter::Parameters p;
        p.inputA = 0;
        p.thresholdA = 0;
        const int length = static_cast<int>(0.2 * rate);
        std::vector<float> x(static_cast<size_t>(length));
        const double w = 2.0 * std::numbers::pi * frequency / rate;
        for (int n = 0; n < length; ++n)
            x[static_cast<size_t>(n)] = static_cast<float>(0.03 * std::sin(w * n));
        for (int offset = 0; offset < length; offset += 512)
        {
            float* channels[] = {x.data() + offset};
            engine.process(channels, 1, std::min(512, length - offset), p);
        }
        // Amplitude by projection on the tone over the second half.
        double s = 0, c = 0;
        for (int n = length / 2; n < length; ++n)
        {
            s += x[static_cast<size_t>(n)] * std::sin(w * n);
            c += x[static_cast<size_t>(n)] * std::cos(w * n);
        }
        return 20.0 * std::log10(2.0 * std::hypot(s, c) / (length - length / 2) / 0.03);
    };
    for (const double frequency : {100.0, 1000.0, 10000.0})
    {
        const double reference = levelDb(48000.0, frequency);
        for (const double rate : {44100.0, 60001.0, 96000.0, 192000.0})
            EXPECT_NEAR(levelDb(rate, frequency), reference, 0.1) << frequency << " Hz at " << rate;
    }
}

// The output is transformer-coupled: a steady full-scale low tone with no reduction carries no
// DC once its onset has passed, and the level holds (a core whose magnetisation left its law let
// the flux ramp, about +5e-4 of DC after seconds, still rising after an hour).
TEST(LimiterDc, ASteadyLowToneCarriesNoDc)
{
    constexpr double rate = 48000.0;
    MuLimiter engine;
    engine.prepare(Set::stereo(), rate);
    MuLimiter::Parameters p;
    p.inputA = p.inputB = 0;
    p.thresholdA = p.thresholdB = 0;
    constexpr int block = 480, perSecond = 100; // blocks of whole 100 Hz periods
    std::vector<float> x(block), y(block);
    double sum[2] = {0, 0}, squares[2] = {0, 0}; // seconds 3 and 5
    long n = 0;
    for (int second = 1; second <= 5; ++second)
        for (int b = 0; b < perSecond; ++b)
        {
            for (int i = 0; i < block; ++i, ++n)
                x[(size_t)i] = y[(size_t)i] = static_cast<float>(
                    std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(n) / rate));
            float* channels[] = {x.data(), y.data()};
            engine.process(channels, 2, block, p);
            if (second == 3 || second == 5)
                for (int i = 0; i < block; ++i)
                {
                    sum[second / 4] += x[(size_t)i] + y[(size_t)i];
                    squares[second / 4] += x[(size_t)i] * x[(size_t)i];
                }
        }
    for (int k = 0; k < 2; ++k)
        EXPECT_LT(std::abs(sum[k] / (2.0 * rate)), 1e-6) << "second " << 3 + 2 * k; // -120 dBFS
    EXPECT_NEAR(squares[1] / squares[0], 1.0, 1e-6);
}

} // namespace
} // namespace brivane
