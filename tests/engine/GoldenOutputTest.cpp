// Guards optimisation work: a short fixed programme through the engine must give exactly the
// same output bits as when these fingerprints were taken. A change that means to alter the sound
// (new model data, a circuit fix) updates them; the failure message prints the new values.
#include "engine/MuLimiter.h"
#include "engine/mu/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using brivane::MuLimiter;

struct GoldenCase
{
    const char* name;
    double rate;
    int32_t link;
    bool noiseAndHum;
    uint64_t fingerprint;
};

// FNV-1a over the output samples' bits.
uint64_t fingerprint(const std::vector<float>& samples)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (float s : samples)
    {
        uint32_t bits;
        std::memcpy(&bits, &s, sizeof bits);
        for (int i = 0; i < 4; ++i)
        {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// A programme hot enough to limit: seeded noise, a sine burst and a loud low note, in blocks of
// uneven length, with a control change half-way.
std::vector<float> runProgramme(const GoldenCase& c)
{
    MuLimiter limiter;
    limiter.prepare(juce::AudioChannelSet::stereo(), c.rate);

    MuLimiter::Parameters p;
    p.inputA = p.inputB = 0.0f;
    p.thresholdA = p.thresholdB = 8.0f;
    p.link = c.link;
    p.noise = c.noiseAndHum;
    p.mains = c.noiseAndHum ? 1 : 0;
    p.toleranceSeed = p.noiseSeed = 0x0123456789abcdefll;

    constexpr int length = 6000;
    std::vector<float> left(length), right(length);
    uint32_t state = 777u;
    for (int i = 0; i < length; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<int32_t>(state) * 0x1.0p-31 * 0.1;
        const double t = i / c.rate;
        const double burst = i > 1500 && i < 4000 ? 0.8 * std::sin(2.0 * M_PI * 1000.0 * t) : 0.0;
        left[(size_t)i] = static_cast<float>(noise + burst);
        right[(size_t)i] = static_cast<float>(0.5 * noise + 0.9 * std::sin(2.0 * M_PI * 80.0 * t));
    }

    const int blocks[] = {512, 100, 1, 333, 64, 2000};
    int start = 0;
    for (int b = 0; start < length; ++b)
    {
        const int n = std::min(blocks[b % 6], length - start);
        if (start > length / 2)
            p.thresholdA = 6.5f, p.timeB = 4;
        float* channels[] = {left.data() + start, right.data() + start};
        limiter.process(channels, 2, n, p);
        start += n;
    }

    std::vector<float> out(left);
    out.insert(out.end(), right.begin(), right.end());
    return out;
}

class GoldenOutput : public testing::TestWithParam<GoldenCase>
{
};

TEST_P(GoldenOutput, MatchesItsFingerprint)
{
#if BRIVANE_MU_PROCESSOR_CHECKS
    // The system's maths library picks its exponential and logarithm by processor; the
    // fingerprints were taken with the fused multiply-add variants.
    if (!brivane::mu::processorHasFma)
        GTEST_SKIP() << "fingerprints hold for processors with fused multiply-add";
#endif
    const auto out = runProgramme(GetParam());
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
    const uint64_t got = fingerprint(out);
    EXPECT_EQ(got, GetParam().fingerprint) << std::hex << "new fingerprint 0x" << got << "ull";
}

INSTANTIATE_TEST_SUITE_P(Programmes, GoldenOutput,
                         testing::Values(GoldenCase{"LeftRight48k", 48000.0, 0, false, 0x8e681693251a3d80ull},
                                         GoldenCase{"Linked48k", 48000.0, 1, false, 0x4d10e86afe01be4aull},
                                         GoldenCase{"LatVert48k", 48000.0, 2, false, 0xdaade6099d5fb696ull},
                                         GoldenCase{"LinkedNoiseHum44k", 44100.0, 1, true,
                                                    0x01983ec9c5b86bbbull},
                                         GoldenCase{"Linked96k", 96000.0, 1, false, 0x1241e08e9988876dull}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
