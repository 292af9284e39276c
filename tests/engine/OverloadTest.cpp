// Whatever reaches the engine's input — huge values, infinities, not-a-number — the output stays
// finite and bounded, and once the input falls silent the unit returns to its rest state.
#include "engine/MuLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
