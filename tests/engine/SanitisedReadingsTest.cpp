/*
 * Feeds the limiter one bad sample per case and checks that readings and output match a cleaned
 * signal. Each case fills its channels with 0.5, plants the dirty value at index 10, processes one
 * block in place and then takes the readings. Expected values come from a cleaned copy made
 * beforehand, because processing overwrites the buffers.
 */
#include "engine/MuLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using brivane::MuLimiter;
using Set = juce::AudioChannelSet;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Signs do not matter, so -1000 weighs as much as 1000. With 63 samples of 0.5 and one of 0 the
// result is about 0.547. An empty vector would divide by zero.
float average(const std::vector<float>& samples)
{
    float sum = 0.0f;
    for (float s : samples)
        sum += std::abs(s);
    return sum / (float)samples.size() * 1.1107208f;
}

// Dirty samples never reach a reading: the readings are those of the samples the engine cleans
// (not finite as 0, magnitudes above 1000 as 1000), and the LFE channel is cleaned as well.
TEST(MuLimiterReadings, ComeFromTheSanitisedSamples)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet layout;
        int dirtyChannel;
        float dirty, cleaned;
    };
    const Case cases[] = {
        {"+inf on side A", Set::stereo(), 0, inf, 0.0f},
        {"-inf on side B", Set::stereo(), 1, -inf, 0.0f},
        {"NaN on side A", Set::stereo(), 0, nan, 0.0f},
        {"5000 on side B", Set::stereo(), 1, 5000.0f, 1000.0f},
        {"+inf on the LFE channel", Set::create5point1(), 3, inf, 0.0f},
        {"-3000 on the LFE channel", Set::create5point1(), 3, -3000.0f, -1000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuLimiter engine;
        engine.prepare(c.layout, 48000.0);
        const int channels = c.layout.size();
        constexpr int length = 64;
        std::vector<std::vector<float>> data((size_t)channels, std::vector<float>(length, 0.5f));
        data[(size_t)c.dirtyChannel][10] = c.dirty;
        std::vector<float*> pointers;
        for (auto& d : data)
            pointers.push_back(d.data());

        auto cleaned = data[(size_t)c.dirtyChannel];
        cleaned[10] = c.cleaned;
        // A non-finite sample counts as 0 and leaves the peak at 0.5; a clamped one raises it to
        // 1000, on the LFE channel too.
        const float expectedPeak = std::max(0.5f, std::abs(c.cleaned));
        const auto level = average(cleaned);

        MuLimiter::Parameters p;
        p.link = 0;
        engine.process(pointers.data(), channels, length, p);
        const auto r = engine.takeReadings();
        const float all[] = {r.gainReduction,  r.inputPeak,      r.outputLevel,
                             r.gainReductionA, r.gainReductionB, r.outputLevelA,
                             r.outputLevelB,   r.inputLevelA,    r.inputLevelB};
        for (float v : all)
            EXPECT_TRUE(std::isfinite(v)) << v;
        EXPECT_EQ(r.inputPeak, expectedPeak);
        // Side levels are compared in the stereo cases; the LFE cases rely on the peak and the
        // delayed output instead.
        if (c.dirtyChannel == 0)
            EXPECT_FLOAT_EQ(r.inputLevelA, level);
        if (c.dirtyChannel == 1)
            EXPECT_FLOAT_EQ(r.inputLevelB, level);
        for (const auto& d : data)
            for (float v : d)
                EXPECT_TRUE(std::isfinite(v));

        // The cleaned LFE sample comes out one latency later, as the cleaned value.
        if (c.dirtyChannel == 3)
            EXPECT_EQ(data[3][10 + 51], c.cleaned);
    }
}
} // namespace
