// Whatever reaches the engine's input — huge values, infinities, not-a-number — the output stays
// finite and bounded, and once the input falls silent the unit returns to its rest state.
#include "engine/MuLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using brivane::MuLimiter;

struct OverloadCase
{
    const char* name;
    float value;
};

constexpr float inf = std::numeric_limits<float>::infinity();

class EngineOverload : public testing::TestWithParam<OverloadCase>
{
};

TEST_P(EngineOverload, OutputStaysFiniteAndTheUnitRecovers)
{
    for (const double rate : {48000.0, 96000.0})
        for (const int link : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, link " << link);
            MuLimiter engine;
            engine.prepare(juce::AudioChannelSet::stereo(), rate);
            MuLimiter::Parameters p;
            p.inputA = p.inputB = 0;
            p.thresholdA = p.thresholdB = 10;
            p.timeA = p.timeB = 1;
            p.link = link;

            constexpr int block = 64;
            std::vector<float> a(block), b(block);
            float* channels[] = {a.data(), b.data()};
            auto runBlocks = [&](int count, auto&& source)
            {
                float largest = 0.0f;
                for (int k = 0; k < count; ++k)
                {
                    for (int n = 0; n < block; ++n)
                    {
                        a[(size_t)n] = source(k * block + n);
                        b[(size_t)n] = -0.5f * source(k * block + n);
                    }
                    engine.process(channels, 2, block, p);
                    for (int n = 0; n < block; ++n)
                    {
                        EXPECT_TRUE(std::isfinite(a[(size_t)n]) && std::isfinite(b[(size_t)n]));
                        largest = std::max({largest, std::abs(a[(size_t)n]), std::abs(b[(size_t)n])});
                    }
                }
                return largest;
            };

            const float value = GetParam().value;
            // A burst of the bad value between stretches of a loud tone.
            const float during = runBlocks(40,
                                           [&](int n)
                                           {
                                               if (n % 32 < 8)
                                                   return (n / 32) % 2 == 0 ? value : -value;
                                               return 0.9f * (float)std::sin(0.13 * n);
                                           });
            EXPECT_LT(during, 100.0f);

            // Position 1 releases in about 0.1 s; after 2 s of silence the unit is back at rest.
            runBlocks(static_cast<int>(2.0 * rate) / block, [](int) { return 0.0f; });
            engine.takeReadings(); // the readings are peaks since the last poll
            const float after = runBlocks(16, [](int) { return 0.0f; });
            EXPECT_LT(after, 1.0e-6f);
            EXPECT_LT(engine.takeReadings().gainReduction, 0.01f);
        }
}

INSTANTIATE_TEST_SUITE_P(Inputs, EngineOverload,
                         testing::Values(OverloadCase{"Thousand", 1000.0f},
                                         OverloadCase{"FiveThousand", 5000.0f}, OverloadCase{"Infinity", inf},
                                         OverloadCase{"NotANumber", std::numeric_limits<float>::quiet_NaN()}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

namespace
{
struct RecoveryCase
{
    double rate;
    int link;
    float threshold; // 0: the tone is not reduced; 10: it is, by about 12 dB
};

// RMS of a channel over one window, in dB.
double levelDb(const std::vector<float>& x)
{
    double sum = 0;
    for (const float v : x)
        sum += (double)v * v;
    return 10.0 * std::log10(sum / (double)x.size());
}
} // namespace

// A burst of not-a-number and infinite samples in a steady tone; afterwards the tone must come
// back at the level of a twin that never saw the burst, within 0.1 dB in every 1 ms window, by a
// time the circuit sets. The engine takes such samples as silence, so the burst is a gap in which
// the side chain releases. The reduction the engine then lacks is at most the twin's whole
// reduction R, and it comes back at least as fast as the network releases on its own (the
// rectifier only adds charge where the voltage falls short): after the latency and one window,
// within tau ln(R / 0.1 dB), tau = 51.9 kOhm x 2 uF = 0.1038 s at position 1 (linked, both sides'
// parts in parallel give the same). A tone the engine does not reduce is back once the latency
// has passed. Measured: 12 to 18 ms after the burst for the reduced tone (R 10 to 13 dB), against
// bounds of about 0.5 s; at once for the other.
TEST(EngineRecovery, AToneComesBackAtItsLevelWithinTheReleaseOfWhatTheBurstTookAway)
{
    constexpr double releaseTau = 0.1038; // position 1
    constexpr double tolerance = 0.1;     // dB
    for (const RecoveryCase c : {RecoveryCase{48000, 0, 0},
                                 {48000, 1, 0},
                                 {48000, 2, 0},
                                 {96000, 0, 0},
                                 {96000, 1, 0},
                                 {96000, 2, 0},
                                 {48000, 0, 10},
                                 {48000, 1, 10},
                                 {48000, 2, 10},
                                 {96000, 0, 10},
                                 {96000, 1, 10},
                                 {96000, 2, 10}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, link " << c.link << ", threshold " << c.threshold);
        MuLimiter engine, twin;
        MuLimiter::Parameters p;
        p.inputA = p.inputB = 0;
        p.thresholdA = p.thresholdB = c.threshold;
        p.timeA = p.timeB = 1;
        p.link = c.link;
        p.toleranceSeed = 0x5eed;
        for (MuLimiter* e : {&engine, &twin})
            e->prepare(juce::AudioChannelSet::stereo(), c.rate);

        const int window = (int)(c.rate / 1000.0); // one period of the tone
        const double w = 2.0 * std::numbers::pi * 1000.0 / c.rate;
        const int burstStart = (int)(0.3 * c.rate), burstEnd = burstStart + (int)(0.02 * c.rate);
        std::vector<float> a((size_t)window), b((size_t)window), ta((size_t)window), tb((size_t)window);
        float* channels[] = {a.data(), b.data()};
        float* twinChannels[] = {ta.data(), tb.data()};
        double reduction = 0, bound = 0, lastOff = -1;
        std::array<double, 2> lastOffBy{0, 0};
        for (int start = 0; start < burstEnd + (int)((bound + 0.05) * c.rate); start += window)
        {
            for (int i = 0; i < window; ++i)
            {
                const auto s = (size_t)i;
                const int n = start + i;
                ta[s] = 0.5f * (float)std::sin(w * n);
                tb[s] = 0.5f * ta[s];
                // The burst: not-a-number, then infinities of either sign.
                const float bad = n < (burstStart + burstEnd) / 2 ? std::numeric_limits<float>::quiet_NaN()
                                                                  : (n % 2 == 0 ? inf : -inf);
                const bool inBurst = n >= burstStart && n < burstEnd;
                a[s] = inBurst ? bad : ta[s];
                b[s] = inBurst ? bad : tb[s];
            }
            engine.process(channels, 2, window, p);
            twin.process(twinChannels, 2, window, p);
            for (int i = 0; i < window; ++i)
                ASSERT_TRUE(std::isfinite(a[(size_t)i]) && std::isfinite(b[(size_t)i]));
            const float twinReduction = twin.takeReadings().gainReduction;
            if (start + window == burstStart)
            {
                reduction = std::max(twinReduction, 0.0f);
                bound = (engine.getLatency() + window) / c.rate +
                        releaseTau * std::max(0.0, std::log(reduction / tolerance));
            }
            const double offA = levelDb(a) - levelDb(ta), offB = levelDb(b) - levelDb(tb);
            if (start >= burstEnd && !(std::abs(offA) <= tolerance && std::abs(offB) <= tolerance))
            {
                lastOff = (start - burstEnd) / c.rate;
                lastOffBy = {offA, offB};
            }
        }
        EXPECT_LT(lastOff, bound) << "A " << lastOffBy[0] << " dB, B " << lastOffBy[1]
                                  << " dB off the twin then; its reduction " << reduction << " dB";
        std::printf("[ figures  ] %g Hz, link %d, threshold %g: back %.1f ms after the burst, bound %.1f ms "
                    "(reduction %.2f dB)\n",
                    c.rate, c.link, (double)c.threshold, 1000.0 * std::max(0.0, lastOff + window / c.rate),
                    1000.0 * bound, reduction);
    }
}
