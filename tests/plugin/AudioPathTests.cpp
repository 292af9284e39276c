/*
 * Feeds known signals through the plugin and checks the output sample by sample: the latency, the
 * delayed dry path used when bypassed, and the crossfade between wet and dry. Most tests go
 * through Rig, which keeps the absolute sample position across blocks, so delayed can state the
 * expected output for any sample. To see the crossfade by itself, several tests send three
 * channels to a plugin prepared for two, which takes the engine's processing out of the result.
 * The bypass parameter is the switch in most tests; set before preparation it applies at once, set
 * later it starts a fade.
 */
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// A ramp, so every sample names its own position and a delay shows as an offset.
float ramp(int n)
{
    // Starts at 0.001 and not at 0, so the first input sample can be told from the silence of an
    // empty delay.
    return 0.001f * (float)(n + 1);
}

// Position belongs to the instance and is not cleared by prepare or by a plugin reset, so a test
// has to count all samples fed since the Rig was made.
struct Rig
{
    OmbrathanePlugin plugin;
    juce::MidiBuffer midi;
    int position = 0; // samples fed so far

    void prepare(double rate, int block, bool bypassed = false)
    {
        // Set before prepareToPlay, because the preparation takes its starting mix from the
        // parameter. The other order would begin with a fade.
        plugin.bypassParam->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
        plugin.prepareToPlay(rate, block);
    }

    // Feeds the next `length` ramp samples on every channel, returns the output.
    juce::AudioBuffer<float> run(int length, int channels = 2, bool viaBypassed = false)
    {
        juce::AudioBuffer<float> buffer(channels, length);
        // Channel ch carries the ramp times ch + 1, so swapped or mixed-up channels show as a
        // wrong factor.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample(ch, i, ramp(position + i) * (float)(ch + 1));
        // Moved on before the block is processed, so after the call a block's first sample is at
        // position - length.
        position += length;
        if (viaBypassed)
            plugin.processBlockBypassed(buffer, midi);
        else
            plugin.processBlock(buffer, midi);
        return buffer;
    }
};

// The output of channel ch at absolute sample n when the input is delayed by `delay`.
float delayed(int n, int delay, int ch)
{
    // Before the delay has filled the output is silent. With a delay of 51, sample 50 is 0 and
    // sample 51 is ramp(0).
    return n >= delay ? ramp(n - delay) * (float)(ch + 1) : 0.0f;
}
} // namespace

TEST(AudioPath, LatencyAndBypassedDelayFollowTheRate)
{
    struct Row
    {
        double rate;
        int latency;
    };
    // The two middle rows enclose the limit: 60000 still has 51 samples of latency, 60001 has
    // none. With no latency, delayed gives the input itself, so bypass must pass it straight
    // through.
    for (const auto& row : {Row{44100, 51}, Row{60000, 51}, Row{60001, 0}, Row{96000, 0}})
    {
        SCOPED_TRACE(row.rate);
        Rig rig;
        rig.prepare(row.rate, 128, true);
        EXPECT_EQ(rig.plugin.getLatencySamples(), row.latency);
        EXPECT_EQ(rig.plugin.limiter.getLatency(), row.latency);
        EXPECT_EQ(bypassMixOf(rig.plugin), 1.0f); // bypassed at preparation: dry at once

        // n runs on across the blocks, so the delay has to carry its content from one block to the
        // next.
        for (int block = 0, n = 0; block < 3; ++block)
        {
            const auto out = rig.run(128);
            for (int i = 0; i < 128; ++i, ++n)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(out.getSample(ch, i), delayed(n, row.latency, ch)) << "sample " << n;
        }
    }
}

namespace
{
// Three channels on a stereo preparation: the engine refuses the count and leaves the input as
// it is, while channels 0 and 1 still get the dry path. So the output shows the mix itself:
// out = x + (dry - x) * mix, with x - dry = 51 ramp steps.
float mixShownBy(const juce::AudioBuffer<float>& out, int i, int n, int ch)
{
    // Solves the formula above for the mix. On channel 0 at n = 100, x = 0.101 and dry = 0.050; an
    // output of 0.0755 gives 0.0255 / 0.051 = 0.5. Before sample 51 dry is 0 and the divisor is x,
    // which is not zero because the ramp starts above it.
    const auto x = ramp(n) * (float)(ch + 1);
    const auto dry = delayed(n, 51, ch);
    return (x - out.getSample(ch, i)) / (x - dry);
}
} // namespace

TEST(AudioPath, CrossfadeTakesTenMilliseconds)
{
    struct Row
    {
        double rate;
        int samples;
    };
    for (const auto& row : {Row{44100, 441}, Row{48000, 480}})
    {
        SCOPED_TRACE(row.rate);
        Rig rig;
        rig.prepare(row.rate, 100);
        // More than 51 samples, so the dry path already returns real input when the fade begins.
        rig.run(60, 3);
        EXPECT_EQ(bypassMixOf(rig.plugin), 0.0f);

        rig.plugin.bypassParam->setValueNotifyingHost(1.0f);
        // Over several chunks, stopping one sample short of the end.
        int k = 0;
        // The lengths add up to 100 + 37 + 1 + samples - 139 = samples - 1. The last one, 302 or
        // 341, also exceeds the prepared 100.
        for (int length : {100, 37, 1, row.samples - 139})
        {
            const auto out = rig.run(length, 3);
            for (int i = 0; i < length; ++i)
            {
                // Counted before the check, because the mix moves before it is applied: the first
                // sample of the fade already shows 1 / samples. The tolerance of 2e-4 is about a
                // tenth of a step, so a fade that is off by one sample fails.
                ++k;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_NEAR(mixShownBy(out, i, rig.position - length + i, ch), (double)k / row.samples,
                                2e-4)
                        << "k " << k;
                // The third channel has no dry path here and must keep its input even during the
                // fade.
                ASSERT_EQ(out.getSample(2, i), ramp(rig.position - length + i) * 3.0f);
            }
        }
        EXPECT_LT(bypassMixOf(rig.plugin), 1.0f);
        // The one sample held back above completes the fade, and the mix must then be exactly 1.
        rig.run(1, 3);
        EXPECT_EQ(bypassMixOf(rig.plugin), 1.0f);

        // And back: fully wet after as many samples again.
        rig.plugin.bypassParam->setValueNotifyingHost(0.0f);
        rig.run(row.samples - 1, 3);
        EXPECT_GT(bypassMixOf(rig.plugin), 0.0f);
        rig.run(1, 3);
        EXPECT_EQ(bypassMixOf(rig.plugin), 0.0f);
    }
}

TEST(AudioPath, LongHostBlocksAreWalkedInPreparedChunks)
{
    {
        Rig rig;
        rig.prepare(44100, 256, true);
        // 1000 is more than three times the prepared 256 and no multiple of it, so a full-length
        // piece and a shorter rest both occur.
        const auto out = rig.run(1000);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(out.getSample(1, n), delayed(n, 51, 1)) << n;
    }
    {
        Rig rig;
        rig.prepare(44100, 256);
        rig.run(100, 3);
        rig.plugin.bypassParam->setValueNotifyingHost(1.0f);
        const auto out = rig.run(1000, 3);
        // One fade runs across the long block: it reaches 1 at i = 440, past the first 256
        // samples, and must stay there for the rest.
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR(mixShownBy(out, i, 100 + i, 0), std::min(1.0, (i + 1) / 441.0), 2e-4) << i;
    }
}

// Compares the plugin with a plain model that moves the mix one sample at a time, whatever the
// block sizes are.
TEST(AudioPath, RandomBlockSizesFollowThePerSampleModel)
{
    Rig rig;
    rig.prepare(44100, 512);
    // A fixed seed makes each run use the same lengths and switches, so a failure can be repeated.
    std::mt19937 random(7);
    const auto step = 1.0f / 441.0f;
    float mix = 0.0f;
    bool bypassed = false;

    for (int block = 0; block < 300; ++block)
    {
        // Switches in about one block out of four, and since blocks are often shorter than the 441
        // samples of a fade, the direction can change halfway through one.
        if (random() % 4 == 0)
        {
            bypassed = !bypassed;
            rig.plugin.bypassParam->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
        }
        const auto length = (int)(random() % 700); // 0 included, beyond the prepared size too
        const auto start = rig.position;
        const auto out = rig.run(length, 3);
        const auto target = bypassed ? 1.0f : 0.0f;
        for (int i = 0; i < length; ++i)
        {
            // Moves towards the target by one step and stops on it. The min and max keep the last
            // step from overshooting, and once the target is reached the value stays put.
            mix = target > mix ? std::min(mix + step, target) : std::max(mix - step, target);
            const auto n = start + i;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = ramp(n) * (float)(ch + 1);
                const auto expected = x + (delayed(n, 51, ch) - x) * mix;
                // The allowed error grows with the signal: 300 blocks of up to 699 samples can
                // take the ramp to about 210, where float rounding is much coarser than near 0.
                ASSERT_NEAR(out.getSample(ch, i), expected, 1e-5f * (1.0f + std::abs(x))) << n;
            }
        }
    }
}

TEST(AudioPath, BlockPartitionDoesNotChangeTheOutput)
{
    // Two instances with one seed: a fixed partition and a random one, bypass switched at the
    // same samples, must give the same output.
    OmbrathanePlugin fixed, varied;
    setSeed(fixed, 0x5eed);
    setSeed(varied, 0x5eed);
    juce::MidiBuffer midi;
    for (auto* p : {&fixed, &varied})
        p->prepareToPlay(48000, 512);

    constexpr int total = 12000;
    juce::AudioBuffer<float> signal(2, total);
    for (int n = 0; n < total; ++n)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample(ch, n, 0.5f * std::sin(0.01f * (float)n * (float)(ch + 1)));

    // The last two switches are 100 samples apart, less than the 480 of a fade at 48 kHz, so the
    // second one turns back a fade that is still under way.
    const int switches[] = {3000, 7000, 7100};
    // nextLength supplies the wanted block sizes; it is declared auto because the two callers pass
    // lambdas of different types.
    const auto render = [&](OmbrathanePlugin& p, auto nextLength)
    {
        juce::AudioBuffer<float> out(signal);
        int n = 0;
        bool bypassed = false;
        while (n < total)
        {
            // Cuts the block at the end of the signal and then at the next switch, so that a
            // switch falls on the first sample of a block in both partitions. With blocks of 512,
            // the one starting at 2560 would reach 3072 and is shortened to 440 to end at 3000.
            int length = std::min(nextLength(), total - n);
            for (int s : switches)
                if (s > n && s < n + length)
                    length = s - n;
            for (int s : switches)
                if (s == n)
                {
                    bypassed = !bypassed;
                    p.bypassParam->setValueNotifyingHost(bypassed ? 1.0f : 0.0f);
                }
            // The buffer refers to out's own samples from n on, so the plugin writes its result
            // there without a copy.
            juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, n, length);
            p.processBlock(view, midi);
            n += length;
        }
        return out;
    };

    std::mt19937 random(11);
    const auto a = render(fixed, [] { return 512; });
    // Lengths of up to 899 also go beyond the prepared 512.
    const auto b = render(varied, [&] { return (int)(random() % 900); });
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < total; ++n)
            ASSERT_NEAR(a.getSample(ch, n), b.getSample(ch, n), 1e-6f) << ch << " " << n;
}

TEST(AudioPath, EmptyBlocksAndUnpreparedBlocksChangeNothing)
{
    {
        // No prepareToPlay in this part: even with bypass on, the samples must come back unchanged
        // and not delayed.
        OmbrathanePlugin plugin;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, 300);
        for (int n = 0; n < 300; ++n)
            buffer.setSample(0, n, ramp(n)), buffer.setSample(1, n, -ramp(n));
        // Copied before the call, since the plugin works in place on the buffer.
        const juce::AudioBuffer<float> input(buffer);
        plugin.bypassParam->setValueNotifyingHost(1.0f);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 300; ++n)
                ASSERT_EQ(buffer.getSample(ch, n), input.getSample(ch, n));
    }
    {
        Rig rig;
        rig.prepare(44100, 64);
        rig.run(100);
        rig.plugin.bypassParam->setValueNotifyingHost(1.0f);
        // Stops 40 samples into a fade of 441, where the mix is still moving. An empty block that
        // advanced it would be noticed.
        rig.run(40);
        const auto mix = bypassMixOf(rig.plugin);
        rig.run(0);
        EXPECT_EQ(bypassMixOf(rig.plugin), mix);
        rig.run(500);
        rig.run(0);
        const auto out = rig.run(100);
        // 100 + 40 + 500 = 640 samples came before this block, and the 500 finished the fade. The
        // output is the dry path alone, and the empty blocks must not have shifted it.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(out.getSample(0, i), delayed(640 + i, 51, 0));
    }
}

TEST(AudioPath, WrongChannelCountsPassUntouched)
{
    // The plugin is prepared for two channels, so these counts are one too few, slightly too many,
    // and more than the largest layout it supports. Bypass is off, so no dry signal is mixed in
    // and the comparison can be exact.
    for (int channels : {1, 3, 4, 17})
    {
        SCOPED_TRACE(channels);
        Rig rig;
        rig.prepare(44100, 128);
        for (int block = 0; block < 3; ++block)
        {
            const auto start = rig.position;
            const auto out = rig.run(128, channels);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 128; ++i)
                    ASSERT_EQ(out.getSample(ch, i), ramp(start + i) * (float)(ch + 1));
        }
    }
}

TEST(AudioPath, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        Set input, output;
        bool supported;
    };
    // Input and output must be the same set: stereo to two discrete channels is refused although
    // the counts match. Disabled buses are refused, and 16 channels is the largest size accepted
    // here.
    const Row rows[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::create5point1(), Set::create5point1(), true},
        {Set::create7point1point4(), Set::create7point1point4(), true},
        {Set::discreteChannels(16), Set::discreteChannels(16), true},
        {Set::stereo(), Set::mono(), false},
        {Set::stereo(), Set::discreteChannels(2), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::discreteChannels(17), Set::discreteChannels(17), false},
    };
    OmbrathanePlugin plugin;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.input);
        layout.outputBuses.add(row.output);
        EXPECT_EQ(plugin.isBusesLayoutSupported(layout), row.supported)
            << row.input.getDescription() << " -> " << row.output.getDescription();
    }
    // A layout with no input bus at all, as opposed to one that is present but disabled.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    EXPECT_FALSE(plugin.isBusesLayoutSupported(noInput));
}

TEST(AudioPath, MonoLayoutIsDelayedWhenBypassed)
{
    Rig rig;
    // The layout is changed before prepare, because the limiter takes its channel count from it
    // during preparation.
    ASSERT_TRUE(rig.plugin.setChannelLayoutOfBus(true, 0, juce::AudioChannelSet::mono()));
    ASSERT_TRUE(rig.plugin.setChannelLayoutOfBus(false, 0, juce::AudioChannelSet::mono()));
    rig.prepare(48000, 64, true);
    EXPECT_EQ(rig.plugin.limiter.getChannelCount(), 1);
    const auto out = rig.run(200, 1);
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(out.getSample(0, n), delayed(n, 51, 0));
}

TEST(AudioPath, ResetKeepsTheMixAndClearsTheDryPath)
{
    Rig rig;
    rig.plugin.reset(); // before any preparation: harmless
    rig.prepare(44100, 128);
    rig.run(100);
    rig.plugin.bypassParam->setValueNotifyingHost(1.0f);
    // 200 of the 441 fade samples leave the mix near 0.4535, so a reset that jumped to either end
    // would be caught.
    rig.run(200);
    const auto mix = bypassMixOf(rig.plugin);
    EXPECT_NEAR(mix, 200.0 / 441.0, 1e-4);

    rig.plugin.reset();
    EXPECT_EQ(bypassMixOf(rig.plugin), mix);
    EXPECT_EQ(rig.plugin.getLatencySamples(), 51);

    rig.run(441); // finish the fade
    // A second instance that is dry from the start, so its output shows the content of the delay
    // and nothing else.
    Rig fresh;
    fresh.prepare(44100, 128, true);
    fresh.run(300);
    fresh.plugin.reset();
    const auto out = fresh.run(120);
    // The first 51 samples are silent, and i = 51 gives ramp(300), the first sample fed after the
    // reset. Had the delay kept its content, i = 0 would give ramp(249).
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(out.getSample(0, i), i < 51 ? 0.0f : ramp(300 + i - 51)) << i;
}

TEST(AudioPath, ProcessBlockBypassedFadesToTheDryPathAndLeavesTheParameter)
{
    Rig rig;
    rig.prepare(48000, 256);
    rig.run(100);
    // One sample at a time and one short of the 480 that a fade takes at 48 kHz, so the mix must
    // still be below 1.
    for (int i = 0; i < 479; ++i)
        rig.run(1, 2, true);
    EXPECT_LT(bypassMixOf(rig.plugin), 1.0f);
    const auto out = rig.run(64, 2, true);
    EXPECT_EQ(bypassMixOf(rig.plugin), 1.0f);
    EXPECT_FALSE(rig.plugin.bypassParam->get());
    // 100 + 479 = 579 samples came before this block. Its first sample completes the fade, so even
    // that one must equal the dry path exactly.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out.getSample(1, i), delayed(579 + i, 51, 1));

    // The parameter is still off, so the normal call fades back to wet, again over 480 samples.
    rig.run(480);
    EXPECT_EQ(bypassMixOf(rig.plugin), 0.0f);
}

TEST(AudioPath, RatesThatAreNoRatesKeepTheOutputFinite)
{
    // Zero, a negative rate, NaN and infinity: values that would spoil a length or a step computed
    // from the rate.
    for (double rate :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(rate);
        Rig rig;
        rig.prepare(rate, 64);
        // Nothing runs through the filters, so nothing is delayed and no latency is reported.
        EXPECT_EQ(rig.plugin.getLatencySamples(), 0);
        // Switched after preparation, so that the crossfade also has to cope with such a rate.
        rig.plugin.bypassParam->setValueNotifyingHost(1.0f);
        for (int block = 0; block < 4; ++block)
        {
            const auto out = rig.run(64);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE(std::isfinite(out.getSample(ch, i)));
        }
        // Checked apart from the samples, because a mix that is not finite would carry over into
        // later blocks.
        EXPECT_TRUE(std::isfinite(bypassMixOf(rig.plugin)));
    }
}
