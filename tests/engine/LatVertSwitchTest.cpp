#include "engine/MuLimiter.h"
#include "engine/mu/LatVert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using brivane::MuLimiter;
using brivane::mu::LatVert;
using Set = juce::AudioChannelSet;

constexpr int fullPosition = LatVert::fullPosition;

double tone(long n)
{
    return 0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * (double)n / 48000.0);
}

// Encoded and decoded at the same position, a silent side stays silent (below -120 dB) and the
// other comes back as it went in, at every position of the ramp; the previous decoding gave the
// silent side a 10 % copy of the other half-way.
TEST(LatVertBlend, DecodingUndoesTheEncodingAtEveryPosition)
{
    for (int position = 0; position <= fullPosition; ++position)
    {
        SCOPED_TRACE(position);
        for (long n = 0; n < 48; ++n)
        {
            const double x = tone(n);
            for (const bool silentA : {true, false})
            {
                const double a = silentA ? 0.0 : x, b = silentA ? x : 0.0;
                const auto encoded = LatVert::encode(a, b, position);
                const auto decoded = LatVert::decode(encoded.first, encoded.second, position);
                EXPECT_LT(std::abs(silentA ? decoded.first : decoded.second), 1e-6);
                EXPECT_NEAR(silentA ? decoded.second : decoded.first, x, 1e-16);
            }
        }
    }
    // The ends are the plain pair and the plain difference and sum, halved.
    EXPECT_EQ(LatVert::decode(0.75, -0.25, 0).first, 0.75);
    EXPECT_EQ(LatVert::decode(0.75, -0.25, fullPosition).first, 0.5);
    EXPECT_EQ(LatVert::decode(0.75, -0.25, fullPosition).second, 0.25);
}

// Through the engine the switch in either direction decodes, at each sample, with the exact
// inverse of the position that sample was encoded with (one latency earlier): the output is
// what the inverse makes of a run that gets the encoded pair with the sides kept apart.
TEST(LatVertBlend, EngineDecodesWithTheInverseOfTheDelayedPosition)
{
    struct Case
    {
        const char* name;
        double rate;
        int from, to;
    };
    const Case cases[] = {
        {"L/R to Lat/Vert at 48 kHz", 48000, 0, 2},
        {"Lat/Vert to L/R at 48 kHz", 48000, 2, 0},
        {"L/R to Lat/Vert at 96 kHz", 96000, 0, 2},
        {"Lat/Vert to L/R at 96 kHz", 96000, 2, 0},
    };
    constexpr int before = 128, length = 384;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int latency = MuLimiter::latencyForRate(c.rate);
        const int start = c.from == 2 ? fullPosition : 0;
        const int end = c.to == 2 ? fullPosition : 0;
        // Encoder position of sample n of the whole run; it moves from the first sample at `link`.
        auto position = [&](int n)
        {
            const int moved = std::min(std::max(n - before + 1, 0), fullPosition);
            return start + (end > start ? moved : -moved);
        };

        std::vector<float> a(length), b(length);
        for (int n = 0; n < length; ++n)
        {
            a[(size_t)n] = (float)(0.5 * tone(3 * n) + 0.02 * (n % 7));
            b[(size_t)n] = (float)tone(n);
        }
        auto run = [&](std::vector<float> x0, std::vector<float> x1, bool switching)
        {
            MuLimiter engine;
            engine.prepare(Set::stereo(), c.rate);
            MuLimiter::Parameters p;
            p.link = switching ? c.from : 0;
            for (int offset = 0; offset < length; offset += 64)
            {
                if (switching && offset == before)
                    p.link = c.to;
                float* channels[2] = {x0.data() + offset, x1.data() + offset};
                engine.process(channels, 2, 64, p);
            }
            return std::vector<std::vector<float>>{x0, x1};
        };

        const auto out = run(a, b, true);
        std::vector<float> x0(length), x1(length);
        for (int n = 0; n < length; ++n)
        {
            const auto e = LatVert::encode(a[(size_t)n], b[(size_t)n], position(n));
            x0[(size_t)n] = (float)e.first;
            x1[(size_t)n] = (float)e.second;
        }
        const auto apart = run(x0, x1, false);
        double worst = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const auto y = LatVert::decode(apart[0][(size_t)n], apart[1][(size_t)n],
                                           n < latency ? start : position(n - latency));
            worst = std::max(
                {worst, std::abs(out[0][(size_t)n] - y.first), std::abs(out[1][(size_t)n] - y.second)});
        }
        // Only the rounding of the encoded pair to single precision differs between the two runs.
        EXPECT_LT(worst, 1e-7);
    }
}
} // namespace
