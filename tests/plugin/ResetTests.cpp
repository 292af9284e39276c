#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
constexpr int blockSize = 256;

struct Row
{
    const char* name;
    double rate;
    juce::AudioChannelSet layout;
};

// Every state a reset must clear is away from rest: limiting, the Lat/Vert blend ring, hum,
// noise, the LFE delay and (through a bypass fade in the probe) the dry path.
void setBusySettings(OmbrathanePlugin& plugin)
{
    setSeed(plugin, 0x2545f4914f6cdd1d);
    setPlain(plugin, ids::ombraInputA, 0.0f);
    setPlain(plugin, ids::ombraThresholdA, 8.0f);
    setPlain(plugin, ids::ombraThresholdB, 6.0f);
    setPlain(plugin, ids::ombraTimeB, 4.0f);
    setPlain(plugin, ids::ombraLink, 2.0f);
    setPlain(plugin, ids::ombraMains, 1.0f);
    setPlain(plugin, ids::ombraNoise, 1.0f);
}

void fill(juce::AudioBuffer<float>& buffer, int start, double frequency, float level)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(
                ch, i, level * (float)std::sin(frequency * (double)(start + i) * (1.0 + 0.1 * ch) + ch));
}

// History that leaves the instance far from rest; `variant` changes the way it got there.
void runHistory(OmbrathanePlugin& plugin, int variant)
{
    juce::AudioBuffer<float> buffer(plugin.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        setPlain(plugin, ids::ombraLink, (float)((block / 7 + variant) % 3));
        fill(buffer, block * blockSize, 0.03 + 0.02 * variant, 0.9f);
        plugin.processBlock(buffer, midi);
    }
    setPlain(plugin, ids::ombraLink, 2.0f);
}

// What comes out after a reset: a loud tone, with a bypass fade in and out over the dry path.
std::vector<float> runProbe(OmbrathanePlugin& plugin)
{
    auto& bypass = parameterFor(plugin, ids::bypass);
    juce::AudioBuffer<float> buffer(plugin.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 12; ++block)
    {
        bypass.setValueNotifyingHost(block == 1 ? 1.0f : 0.0f);
        fill(buffer, block * blockSize, 0.05, 0.7f);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + blockSize);
    }
    return out;
}

void prepare(OmbrathanePlugin& plugin, const Row& row)
{
    ASSERT_TRUE(plugin.setChannelLayoutOfBus(true, 0, row.layout));
    ASSERT_TRUE(plugin.setChannelLayoutOfBus(false, 0, row.layout));
    parameterFor(plugin, ids::bypass).setValueNotifyingHost(0.0f);
    plugin.prepareToPlay(row.rate, blockSize);
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}
} // namespace

// The rest state does not depend on how it was reached: after a reset the output is the one a
// full preparation gives, to the bit, whatever ran before.
TEST(Reset, OutputMatchesAFullPreparationToTheBit)
{
    const Row rows[] = {
        {"5.1 at 48 kHz", 48000, juce::AudioChannelSet::create5point1()},
        {"stereo at 96 kHz (no oversampling)", 96000, juce::AudioChannelSet::stereo()},
        {"mono at 44.1 kHz", 44100, juce::AudioChannelSet::mono()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        OmbrathanePlugin plugin;
        setBusySettings(plugin);
        prepare(plugin, row);

        runHistory(plugin, 0);
        plugin.prepareToPlay(row.rate, blockSize);
        const auto afterPreparation = runProbe(plugin);

        for (int variant : {0, 1})
        {
            SCOPED_TRACE(variant);
            runHistory(plugin, variant);
            plugin.reset();
            const auto afterReset = runProbe(plugin);
            ASSERT_EQ(afterReset.size(), afterPreparation.size());
            EXPECT_EQ(firstDifference(afterReset, afterPreparation), afterReset.size());
        }

        // A fresh instance with the same seed and settings starts from the same rest.
        OmbrathanePlugin fresh;
        setBusySettings(fresh);
        prepare(fresh, row);
        const auto fromFresh = runProbe(fresh);
        EXPECT_EQ(firstDifference(fromFresh, afterPreparation), fromFresh.size());
    }
}

// A preparation or a reset begins every reading anew, not only the first.
TEST(Reset, PreparationAndResetClearAllNineReadings)
{
    for (const bool byReset : {false, true})
    {
        SCOPED_TRACE(byReset ? "reset" : "prepareToPlay");
        OmbrathanePlugin plugin;
        setPlain(plugin, ids::ombraLink, 0.0f);
        setPlain(plugin, ids::ombraThresholdA, 9.0f);
        setPlain(plugin, ids::ombraThresholdB, 9.0f);
        plugin.prepareToPlay(48000, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            fill(buffer, block * blockSize, 0.05, 0.9f);
            plugin.processBlock(buffer, midi);
        }
        if (byReset)
            plugin.reset();
        else
            plugin.prepareToPlay(48000, blockSize);

        const auto r = plugin.limiter.takeReadings();
        const float all[] = {r.gainReduction,  r.inputPeak,      r.outputLevel,
                             r.gainReductionA, r.gainReductionB, r.outputLevelA,
                             r.outputLevelB,   r.inputLevelA,    r.inputLevelB};
        for (size_t i = 0; i < std::size(all); ++i)
            EXPECT_EQ(all[i], 0.0f) << "reading " << i;
    }
}
