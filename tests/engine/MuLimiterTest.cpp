/*
 * Runs the whole limiter on small made-up blocks and checks its channel grouping, latency,
 * readings, link blending, noise, hum and control handling. Most tests prepare an engine for a
 * layout and rate, fill a Block, send it through run and compare the samples, which are processed
 * in place, or the readings taken afterwards. Where the output alone cannot show a rule, the
 * internals helpers read or overwrite the state of the engine and its units. Preparation has to
 * come before the first block, and the first block after it sets the starting point from which
 * later control changes glide or ramp.
 */
#include "engine/MuLimiter.h"
#include "support/EngineInternals.h"
#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
using brivane::MuLimiter;
using brivane::UnitInternals;
using Set = juce::AudioChannelSet;

// Turns the mean absolute value of a sine into its RMS value: 2/pi = 0.6366 times 1.1107 is
// 0.7071. For other shapes it is only a fixed scale, so a constant 1.0 reads 1.1107.
constexpr float rmsFactor = 1.1107208f;
constexpr int32_t oversampledLatency = 51;

// Owns the samples and keeps the raw channel pointers that the engine takes. The pointers aim into
// the inner vectors, so a channel must not grow after construction, and a copied Block would still
// point at the samples of its source. Moving one keeps the buffers and so the pointers.
struct Block
{
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    Block(int channels, int samples)
        : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples), 0.0f))
    {
        // The pointers are collected only once all channels have their final size.
        for (auto& c : data)
            pointers.push_back(c.data());
    }
    int channels() const { return static_cast<int>(data.size()); }
    // Channel 0 stands for all of them, as the constructor gives every channel the same length.
    int samples() const { return data.empty() ? 0 : static_cast<int>(data[0].size()); }
    std::vector<float>& operator[](int c) { return data[static_cast<size_t>(c)]; }
};

// Feeds the block to the engine in calls of at most `chunk` samples; 0 or less means one call for
// everything. With 300 samples and a chunk of 7 it makes 42 full calls and a last one of 6. The
// block holds the output afterwards, so a test that needs the input again must refill it or keep a
// copy.
void run(MuLimiter& engine, Block& block, const MuLimiter::Parameters& p = {}, int chunk = 0)
{
    const int total = block.samples();
    // At least 1, so that the offset moves on even for an empty block.
    if (chunk <= 0)
        chunk = std::max(total, 1);
    // The second condition lets an empty block through once: the engine gets one call with zero
    // samples, then the loop is left.
    for (int offset = 0; offset < total || (total == 0 && offset == 0); offset += chunk)
    {
        std::vector<float*> at;
        for (auto* ptr : block.pointers)
            at.push_back(ptr + offset);
        engine.process(at.data(), block.channels(), std::min(chunk, total - offset), p);
        if (total == 0)
            break;
    }
}

// Gain of the output control at 0 dB: the taper's middle entry.
double unityOutputGain()
{
    return std::pow(10.0, brivane::mu::Circuit{}.outputTaper[10] / 20.0);
}

//==============================================================================
struct GroupingCase
{
    const char* name;
    Set layout;
    // Each entry lists the first channel, its partner or -1 when it stands alone, and whether the
    // group is an LFE.
    std::vector<MuLimiter::ChannelGroup> expected;
    // Not always the size of the layout: 20 discrete channels are served as 16, and an empty
    // layout counts as 1 channel with no groups.
    int channelCount;
};

std::vector<GroupingCase> groupingCases()
{
    using T = Set::ChannelType;
    // Discrete channels have no left or right partner, so each forms a group of its own. The same
    // list serves the 20-channel case, where the channels from 16 on get no group.
    std::vector<MuLimiter::ChannelGroup> discrete16;
    for (int k = 0; k < 16; ++k)
        discrete16.push_back({k, -1, false});
    return {
        {"mono", Set::mono(), {{0, -1, false}}, 1},
        {"stereo", Set::stereo(), {{0, 1, false}}, 2},
        // JUCE orders channels by type, so a pair can only be split by other channels between them.
        {"pair apart",
         Set::channelSetWithChannels({T::topFrontLeft, T::topFrontCentre, T::topFrontRight}),
         {{0, 2, false}, {1, -1, false}},
         3},
        {"right alone",
         Set::channelSetWithChannels({T::right, T::centre}),
         {{0, -1, false}, {1, -1, false}},
         2},
        {"5.1", Set::create5point1(), {{0, 1, false}, {2, -1, false}, {3, -1, true}, {4, 5, false}}, 6},
        {"7.1.4",
         Set::create7point1point4(),
         {{0, 1, false},
          {2, -1, false},
          {3, -1, true},
          {4, 5, false},
          {6, 7, false},
          {8, 9, false},
          {10, 11, false}},
         12},
        {"16 discrete", Set::discreteChannels(16), discrete16, 16},
        {"20 discrete", Set::discreteChannels(20), discrete16, 16},
        {"empty", Set{}, {}, 1},
        // Types 1 to 18: channel 15 is topRearLeft, its partner lies at 17, past the served channels.
        {"pair across the limit",
         []
         {
             Set set;
             // Type t lands at index t - 1. Types 13 and 15 thus form the pair {12, 14} around the
             // single channel 13, while type 16 at index 15 stays alone because type 18 would be
             // index 17.
             for (int t = 1; t <= 18; ++t)
                 set.addChannel(static_cast<T>(t));
             return set;
         }(),
         {{0, 1, false},
          {2, -1, false},
          {3, -1, true},
          {4, 5, false},
          {6, 7, false},
          {8, -1, false},
          {9, 10, false},
          {11, -1, false},
          {12, 14, false},
          {13, -1, false},
          {15, -1, false}},
         16},
    };
}

TEST(MuLimiterGrouping, GroupsChannelsByPairTable)
{
    for (const auto& c : groupingCases())
    {
        SCOPED_TRACE(c.name);
        MuLimiter engine;
        engine.prepare(c.layout, 48000.0);
        EXPECT_EQ(engine.getChannelCount(), c.channelCount);
        // Stops here on a wrong group count, since the loop below indexes the groups by the
        // expected size. The units are counted as well: there is one per group, the LFE group
        // included.
        ASSERT_EQ(engine.getGroups().size(), c.expected.size());
        EXPECT_EQ(engine.getUnits().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(engine.getGroups()[i].first, c.expected[i].first) << "group " << i;
            EXPECT_EQ(engine.getGroups()[i].second, c.expected[i].second) << "group " << i;
            EXPECT_EQ(engine.getGroups()[i].lfe, c.expected[i].lfe) << "group " << i;
        }
    }
}

TEST(MuLimiterGrouping, KeepsTheLayoutForLaterPreparation)
{
    MuLimiter engine;
    engine.prepare(Set::create5point1(), 44100.0);
    EXPECT_EQ(engine.getLayout(), Set::create5point1());
    EXPECT_EQ(engine.getSampleRate(), 44100.0);
    EXPECT_FALSE(brivane::EngineInternals::previousValid(engine));
}

TEST(MuLimiterBlock, WrongChannelCountLeavesBufferAndMetersAlone)
{
    MuLimiter engine;
    engine.prepare(Set::stereo(), 48000.0);
    // Three channels against an engine prepared for two. Not-a-number samples make the test
    // strict, because any pass through the input cleaning would turn them into zeros.
    Block block(3, 100);
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < 100; ++n)
            block[c][static_cast<size_t>(n)] = std::numeric_limits<float>::quiet_NaN();
    run(engine, block);
    for (int c = 0; c < 3; ++c)
        for (float v : block[c])
            EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(engine.takeReadings().inputPeak, 0.0f);
    // Still false as after prepare, so the refused block was not taken as the first one and the
    // next valid block starts afresh.
    EXPECT_FALSE(brivane::EngineInternals::previousValid(engine));
}

//==============================================================================
struct LfeCase
{
    double rate;
    // The expected delay in host samples, which is also the engine's latency at that rate.
    int latency;
    int chunk;
};

TEST(MuLimiterLfe, DelaysLfeByTheLatencyExactly)
{
    // Chunks of 7 and 13 do not divide the 300 samples, so the calls have uneven ends, and at 48
    // kHz the 52-slot ring wraps in the middle of a call. The result must not depend on how the
    // block is cut.
    for (const LfeCase c :
         {LfeCase{48000.0, 51, 0}, LfeCase{48000.0, 51, 7}, LfeCase{96000.0, 0, 0}, LfeCase{96000.0, 0, 13}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, chunk " << c.chunk);
        MuLimiter engine;
        engine.prepare(Set::create5point1(), c.rate);
        // Index 2 is the LFE's group, not its channel, which is 3: left and right share group 0
        // and the centre is group 1. The ring needs one slot more than the delay, so it has 52 at
        // 48 kHz and a single one when the latency is 0.
        ASSERT_EQ(brivane::EngineInternals::lfeDelays(engine)[2].ring.size(),
                  static_cast<size_t>(c.latency + 1));
        Block block(6, 300);
        // The ramp starts at 1 so that its first sample differs from the zeros the delay puts out.
        // Whole numbers this small are exact in float, which allows the plain equality below: with
        // a latency of 51, sample 51 must be 1 and sample 299 must be 249.
        for (int n = 0; n < 300; ++n)
            block[3][static_cast<size_t>(n)] = static_cast<float>(n + 1);
        run(engine, block, {}, c.chunk);
        for (int n = 0; n < 300; ++n)
            ASSERT_EQ(block[3][static_cast<size_t>(n)],
                      n < c.latency ? 0.0f : static_cast<float>(n + 1 - c.latency))
                << "sample " << n;
    }
}

//==============================================================================
// At threshold 0 a quiet pair of tones passes nearly unchanged: each output channel is its own
// input delayed by the unit's latency (the circuit's own phase at these frequencies is a small
// fraction of a sample) at close to unity gain, and the sides stay apart.
TEST(MuLimiterBlock, StereoComesOutDelayedByTheLatency)
{
    // 60000 and 60001 lie on either side of the limit: up to and including 60000 Hz the unit
    // oversamples by 4 and has latency, above it runs at the host rate with none.
    for (const double rate : {44100.0, 60000.0, 60001.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const int latency = rate <= 60000.0 ? 51 : 0;
        MuLimiter engine;
        engine.prepare(Set::stereo(), rate);
        ASSERT_EQ(brivane::EngineInternals::units(engine)[0].getLatency(), latency);
        ASSERT_EQ(brivane::EngineInternals::units(engine)[0].getFactor(), latency > 0 ? 4 : 1);

        const int length = static_cast<int>(0.25 * rate);
        // A tone of its own for each side, so that the correlation can tell a side's own signal
        // from leakage of the other.
        const double frequencies[2] = {2000.0, 5000.0};
        // Computes the input instead of reading the block, which holds the output after the run.
        // Before the start it is silence, and it also has values past the end, which a negative
        // lag at latency 0 asks for.
        auto input = [&](int side, int n)
        { return n < 0 ? 0.0 : 0.03 * std::sin(2.0 * std::numbers::pi * frequencies[side] * n / rate); };
        Block block(2, length);
        for (int side = 0; side < 2; ++side)
            for (int n = 0; n < length; ++n)
                block[side][static_cast<size_t>(n)] = static_cast<float>(input(side, n));
        MuLimiter::Parameters p;
        p.link = 0;
        p.inputA = p.inputB = 0;
        p.thresholdA = p.thresholdB = 0;
        run(engine, block, p, 512);

        // Normalised correlation of an output channel with an input delayed by `lag`.
        auto correlation = [&](int outSide, int inSide, int lag)
        {
            // Only the second half is measured, after the start-up has died away. Dividing by both
            // energies removes the gain, so 1 means the same shape at any level; the level is
            // checked separately below.
            double xy = 0, xx = 0, yy = 0;
            for (int n = length / 2; n < length; ++n)
            {
                const double y = block[outSide][static_cast<size_t>(n)];
                const double x = input(inSide, n - lag);
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            return xy / std::sqrt(xx * yy);
        };
        for (int side = 0; side < 2; ++side)
        {
            int best = -100;
            double bestValue = -2;
            // Tries the expected latency and three samples on each side. The best lag must be the
            // latency itself, so an error of one sample fails.
            for (int lag = latency - 3; lag <= latency + 3; ++lag)
                if (const double c = correlation(side, side, lag); c > bestValue)
                {
                    bestValue = c;
                    best = lag;
                }
            EXPECT_EQ(best, latency) << "side " << side;
            EXPECT_GT(bestValue, 0.99) << "side " << side;
            EXPECT_LT(std::abs(correlation(side, 1 - side, latency)), 0.05) << "side " << side;

            // Compares energies, hence the factor 10 before the logarithm. The input is summed
            // without the delay, because shifting a steady tone by a few samples hardly changes
            // its energy over half the run.
            double in = 0, out = 0;
            for (int n = length / 2; n < length; ++n)
            {
                in += input(side, n) * input(side, n);
                out += double(block[side][static_cast<size_t>(n)]) * block[side][static_cast<size_t>(n)];
            }
            // At most 0.16 dB, 5 kHz at 60001 Hz where the circuit runs unoversampled.
            EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.3) << "side " << side;
        }
    }
}

// Dirty samples are cleaned before they reach the circuit: the output equals that of the
// cleaned input, bit for bit, on both channels.
TEST(MuLimiterBlock, SanitisesInputBeforeTheCircuit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[] = {nan, inf, 5000.0f, -5000.0f, -inf, 0.5f, 1000.0f};
    // Line by line with the values above: not-a-number and both infinities become 0, finite values
    // are clamped to the range -1000 to 1000, and a value exactly on the limit stays as it is. An
    // infinity is thus dropped, not clamped.
    const float cleaned[] = {0.0f, 0.0f, 1000.0f, -1000.0f, 0.0f, 0.5f, 1000.0f};

    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // Each call prepares a new engine, so neither run inherits filter or envelope state from
        // the other and the outputs can be compared exactly.
        auto processed = [rate](const float(&first)[7])
        {
            MuLimiter engine;
            engine.prepare(Set::stereo(), rate);
            Block block(2, 128);
            for (size_t i = 0; i < std::size(first); ++i)
                block[0][i] = first[i];
            // The second channel is within the limits and the same in both runs, so a difference
            // there could only come from the first channel's dirty samples.
            block[1][0] = 0.25f;
            block[1][1] = -999.0f;
            MuLimiter::Parameters p;
            p.link = 0;
            run(engine, block, p);
            return block.data;
        };
        const auto dirty = processed(in);
        const auto clean = processed(cleaned);
        // Not-a-number never equals itself, so this fails as well if one of them survives into
        // both outputs.
        EXPECT_EQ(dirty, clean);
        for (auto& c : dirty)
            for (float v : c)
                EXPECT_TRUE(std::isfinite(v));
        // The cleaned impulses do reach the output.
        const float silent[7] = {};
        // Guards against an empty pass: if the engine muted the dirty channel altogether, the
        // comparison above would also hold.
        EXPECT_NE(processed(silent)[0], dirty[0]);
    }
}

//==============================================================================
// One channel, value 1 on samples 64..81 of a 100-sample block: only a split into 64 + 36 gives
// a second sub-block mean of 18/36.
TEST(MuLimiterReadings, HundredSamplesAreSubBlocksOf64And36)
{
    MuLimiter engine;
    engine.prepare(Set::mono(), 48000.0);
    Block block(1, 100);
    // The 18 ones fall entirely into the second sub-block, whose mean is 18/36 = 0.5. A mean over
    // all 100 samples would read 0.18 instead.
    for (int n = 64; n < 82; ++n)
        block[0][static_cast<size_t>(n)] = 1.0f;
    run(engine, block);
    const auto r = engine.takeReadings();
    EXPECT_FLOAT_EQ(r.inputLevelA, 0.5f * rmsFactor);
    // The peak is the plain largest magnitude, without the RMS factor that the levels carry.
    EXPECT_FLOAT_EQ(r.inputPeak, 1.0f);
    EXPECT_EQ(r.inputLevelB, 0.0f);

    // A sub-block may be as short as one sample: its mean is taken over that one sample, and the
    // magnitude counts, so -0.25 reads as 0.25.
    Block single(1, 1);
    single[0][0] = -0.25f;
    run(engine, single);
    EXPECT_FLOAT_EQ(engine.takeReadings().inputLevelA, 0.25f * rmsFactor);
}

TEST(MuLimiterReadings, FullScaleSineReadsItsRmsValue)
{
    MuLimiter engine;
    engine.prepare(Set::stereo(), 48000.0);
    Block block(2, 4800);
    for (int n = 0; n < 4800; ++n)
    {
        // 750 Hz: whole periods in every 64-sample sub-block.
        block[0][static_cast<size_t>(n)] =
            static_cast<float>(std::sin(2.0 * std::numbers::pi * 750.0 * n / 48000.0));
        block[1][static_cast<size_t>(n)] = 0.5f * block[0][static_cast<size_t>(n)];
    }
    MuLimiter::Parameters p;
    p.link = 0;
    // 512 is eight sub-blocks of 64 and the last call has 192 samples, three of them, so the
    // sub-blocks begin at the same places as in the check below.
    run(engine, block, p, 512);
    const auto r = engine.takeReadings();
    const double rms = 1.0 / std::numbers::sqrt2;
    // The mean of 64 sampled points lies slightly under 2/pi, which makes the reading about 0.7065
    // instead of 0.7071; the tolerance allows for that.
    EXPECT_NEAR(r.inputLevelA, rms, 1e-3);
    EXPECT_NEAR(r.inputLevelB, 0.5 * rms, 1e-3);
    EXPECT_NEAR(r.inputPeak, 1.0, 1e-6);

    // Output levels: the largest sub-block mean of the processed samples, in single precision.
    auto largestLevel = [&](int side)
    {
        // Adds up in float and in sample order, because a sum in double could round differently
        // from the single-precision level it is compared with.
        float largest = 0;
        for (int offset = 0; offset < 4800; offset += 64)
        {
            float sum = 0;
            for (int n = offset; n < offset + 64; ++n)
                sum += std::abs(block[side][static_cast<size_t>(n)]);
            largest = std::max(largest, sum / 64.0f * rmsFactor);
        }
        return largest;
    };
    EXPECT_FLOAT_EQ(r.outputLevelA, largestLevel(0));
    EXPECT_FLOAT_EQ(r.outputLevelB, largestLevel(1));
    EXPECT_FLOAT_EQ(r.outputLevel, std::max(largestLevel(0), largestLevel(1)));
    EXPECT_GT(r.outputLevelA, 0.3f);

    // A full-scale sine at threshold 5 is limited; the reading is the peak of both sides.
    EXPECT_GT(r.gainReductionA, r.gainReductionB);
    // The reading keeps the peak since the start, while the unit's meter shows only where it
    // stands now, so the reading can be larger but not smaller.
    EXPECT_GE(r.gainReductionA, brivane::EngineInternals::units(engine)[0].meterGainReduction(0));
    EXPECT_EQ(r.gainReduction, std::max(r.gainReductionA, r.gainReductionB));
}

TEST(MuLimiterReadings, AReadingIsThePeakSinceTheLastTake)
{
    MuLimiter engine;
    engine.prepare(Set::mono(), 48000.0);
    // Makes a fresh constant block each time it is called, as run overwrites the samples it is
    // given.
    auto blockOf = [](float v)
    {
        Block b(1, 64);
        b[0].assign(64, v);
        return b;
    };
    auto loud = blockOf(0.8f);
    auto quiet = blockOf(0.3f);
    run(engine, loud);
    run(engine, quiet);
    // The quiet block came last, yet the loud one is reported: later blocks can only raise a
    // reading that has not been taken.
    EXPECT_FLOAT_EQ(engine.takeReadings().inputPeak, 0.8f);
    // Taking a reading also clears it, so a second take without a block in between finds 0.
    EXPECT_EQ(engine.takeReadings().inputPeak, 0.0f);
    // Refilled because the first run left processed samples in the block.
    quiet = blockOf(0.3f);
    run(engine, quiet);
    const auto r = engine.takeReadings();
    EXPECT_FLOAT_EQ(r.inputPeak, 0.3f);
    EXPECT_FLOAT_EQ(r.inputLevelA, 0.3f * rmsFactor);
    // A block without samples must be accepted and must leave the cleared readings at 0.
    Block empty(1, 0);
    run(engine, empty);
    EXPECT_EQ(engine.takeReadings().inputPeak, 0.0f);
}

// One loud block among many quiet ones while another thread keeps taking readings: the loud
// peak must show up in exactly one reading, and no reading may be anything else.
TEST(MuLimiterReadings, PeaksAreTakenAtomically)
{
    MuLimiter engine;
    engine.prepare(Set::mono(), 96000.0);
    constexpr int blocks = 20000;
    std::atomic<bool> done{false};
    // Has no lock: only the reader thread touches it until join, and the main thread afterwards.
    std::vector<float> taken;

    std::thread reader(
        [&]
        {
            while (!done.load())
                taken.push_back(engine.takeReadings().inputPeak);
        });
    Block block(1, 8);
    for (int b = 0; b < blocks; ++b)
    {
        // Refilled before every call, since the previous call left its output in the block. Only
        // block 10000 is loud.
        block[0].assign(8, b == blocks / 2 ? 0.9f : 0.5f);
        run(engine, block);
    }
    done = true;
    reader.join();
    // The reader may stop before it has seen the last blocks, so whatever remains is taken here;
    // without this the loud peak could be missed by the test itself.
    taken.push_back(engine.takeReadings().inputPeak);

    int loud = 0;
    for (float v : taken)
    {
        // 0 is what a take finds when no block has finished since the one before. Any other value
        // would mean a torn or mixed reading.
        ASSERT_TRUE(v == 0.0f || v == 0.5f || v == 0.9f) << v;
        loud += v == 0.9f;
    }
    // A take that read the peak and cleared it in two separate steps could lose a block arriving
    // in between, giving 0 here, or hand the same peak out twice.
    EXPECT_EQ(loud, 1);
}

//==============================================================================
// Link 0 for one block, then link 2: the encoder ramps from the next sample on, the decoder
// follows the same ramp one latency later. The circuit treats its two sides alike in link modes 0
// and 2, so a second engine left at link 0 and fed the encoded pair gives the circuit's output
// for the encoded signal; the decoder's algebra then shows at the output.
TEST(MuLimiterBlend, LatVertRampsOver40SamplesAndDecodesOneLatencyLater)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const int latency = rate <= 60000.0 ? 51 : 0;
        constexpr int length = 300;
        std::vector<double> a(length), b(length);
        for (int n = 0; n < length; ++n)
        {
            a[static_cast<size_t>(n)] = 0.01f * static_cast<float>(n % 17 + 1);
            b[static_cast<size_t>(n)] = (n % 3 == 0) ? 0.02f : 0.0f;
        }
        // Ramp position after sample n: 0 before the change, 1 at sample 0, 40 at sample 39 and 40
        // from then on.
        auto position = [](int n) { return n < 0 ? 0 : std::min(n + 1, 40); };

        // Runs a fresh engine: one silent block at link 0, then the pair (x0, x1) at `link`.
        auto through = [rate](const std::vector<double>& x0, const std::vector<double>& x1, int link,
                              MuLimiter* keep = nullptr)
        {
            MuLimiter local;
            // With `keep` the caller's engine is used, so its blend state can still be inspected
            // after the run; otherwise a local one is thrown away.
            MuLimiter& engine = keep != nullptr ? *keep : local;
            engine.prepare(Set::stereo(), rate);
            MuLimiter::Parameters p;
            p.link = 0;
            // This block matters although it is silent: without it the pair would be the engine's
            // first block, and link 2 would start fully engaged instead of ramping.
            Block first(2, 64);
            run(engine, first, p);
            Block block(2, length);
            for (int n = 0; n < length; ++n)
            {
                block[0][static_cast<size_t>(n)] = static_cast<float>(x0[static_cast<size_t>(n)]);
                block[1][static_cast<size_t>(n)] = static_cast<float>(x1[static_cast<size_t>(n)]);
            }
            p.link = link;
            // Calls of 50 samples put the encoder's ramp, samples 0 to 39, in the first call. At a
            // latency of 51 the decoder's ramp runs from sample 51 to 90, in the second, so its
            // position has to be carried across calls.
            run(engine, block, p, 50);
            return block.data;
        };

        MuLimiter engine;
        const auto out = through(a, b, 2, &engine);

        std::vector<double> x0(length), x1(length);
        for (int n = 0; n < length; ++n)
        {
            // The share of the other side mixed in, from 1/40 to 1. At full blend the pair (a, b)
            // becomes (a + b, b - a).
            const double k = position(n) / 40.0;
            x0[static_cast<size_t>(n)] = a[static_cast<size_t>(n)] + k * b[static_cast<size_t>(n)];
            x1[static_cast<size_t>(n)] = b[static_cast<size_t>(n)] - k * a[static_cast<size_t>(n)];
        }
        // The encoded pair exceeds float precision only by rounding; its levels stay below 0.3.
        const auto encoded = through(x0, x1, 0);
        for (int n = 0; n < length; ++n)
        {
            const double p0 = encoded[0][static_cast<size_t>(n)];
            const double p1 = encoded[1][static_cast<size_t>(n)];
            // The decoder must use the ramp position its sample was encoded with, and that sample
            // entered the circuit one latency earlier.
            const double kd = position(n - latency) / 40.0;
            // Inverts the encoding, whose determinant is 1 + kd * kd. At kd = 1 the pair (a + b, b
            // - a) gives ((a + b) - (b - a)) / 2 = a, and the line below gives b in the same way.
            // Using the current position instead of the delayed one would leave the sides mixed
            // during the ramp.
            const double y0 = (p0 - kd * p1) / (1 + kd * kd);
            const double y1 = (p1 + kd * p0) / (1 + kd * kd);
            ASSERT_NEAR(out[0][static_cast<size_t>(n)], y0, 1e-6) << "sample " << n;
            ASSERT_NEAR(out[1][static_cast<size_t>(n)], y1, 1e-6) << "sample " << n;
        }
        EXPECT_EQ(UnitInternals::blend(brivane::EngineInternals::units(engine)[0]).blendPosition, 40);
        EXPECT_EQ(UnitInternals::blend(brivane::EngineInternals::units(engine)[0]).blendCountdown, 0);
    }
}

TEST(MuLimiterBlend, StartsEngagedWhenTheFirstBlockIsLatVert)
{
    MuLimiter engine;
    engine.prepare(Set::stereo(), 48000.0);
    MuLimiter::Parameters p;
    p.link = 2;
    Block block(2, 64);
    run(engine, block, p);
    EXPECT_EQ(UnitInternals::blend(brivane::EngineInternals::units(engine)[0]).blendPosition, 40);
    // The ring holds the positions still waiting for the decoder. All of them must be at the end
    // of the ramp, otherwise the first samples would be decoded with a blend they were not encoded
    // with.
    for (int v : UnitInternals::blend(brivane::EngineInternals::units(engine)[0]).blendRing)
        EXPECT_EQ(v, 40);
    EXPECT_EQ(UnitInternals::blend(brivane::EngineInternals::units(engine)[0]).blendCountdown, 0);
}

//==============================================================================
struct NoiseRig
{
    // Runs silence through the engine with noise switched on, so after construction the block
    // holds the noise alone.
    MuLimiter engine;
    Block block{2, 4096};

    NoiseRig(int64_t seed, double rate = 48000.0)
    {
        // Two discrete channels form two single groups, each with its own generator seed; a stereo
        // pair would be one group with two sides.
        engine.prepare(Set::discreteChannels(2), rate);
        MuLimiter::Parameters p;
        p.noise = true;
        p.noiseSeed = seed;
        run(engine, block, p, 256);
    }
};

TEST(MuLimiterNoise, SequenceRepeatsFromTheSeedAndDiffersPerGroup)
{
    NoiseRig a(0x1234abcd5678ef01LL), again(0x1234abcd5678ef01LL), other(77);
    EXPECT_EQ(a.block[0], again.block[0]);
    EXPECT_EQ(a.block[1], again.block[1]);
    EXPECT_NE(a.block[0], a.block[1]);
    // Same group and same side, so only the noise seed can make these two differ.
    EXPECT_NE(a.block[0], other.block[0]);
}

// The unit's generators: two draws of the textbook 32-bit LCG per sample, low-passed. Group i
// starts from 0x1234567 + i x 0x9e3779b9 (LFE groups count too) plus the folded noise seed, side B
// from that XOR 0x8e9ba8a8; a new noise seed restarts both from the new base while the low-pass runs
// on.
TEST(MuLimiterNoise, FollowsTheLcgFromEachGroupsSeedOnEverySide)
{
    struct Channel
    {
        // The group index counts every group in the layout, and side is 1 for the second channel
        // of a pair.
        int channel, group, side;
    };
    struct Case
    {
        const char* name;
        Set layout;
        std::vector<Channel> channels;
    };
    const Case cases[] = {
        {"two discrete channels", Set::discreteChannels(2), {{0, 0, 0}, {1, 1, 0}}},
        {"stereo", Set::stereo(), {{0, 0, 0}, {1, 0, 1}}},
        // L R C LFE Ls Rs: the surround pair is group 3, after the LFE group.
        {"5.1", Set::create5point1(), {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {4, 3, 0}, {5, 3, 1}}},
    };
    // Both halves of a seed are non-zero, so the fold matters: the first gives 0x01234567 ^
    // 0x89abcdef = 0x88888888, the second 0x66662222. Using only the low half would fail.
    const int64_t seeds[2] = {0x0123456789abcdefLL, 0x7777000011112222LL};
    constexpr int half = 1024;
    const brivane::mu::Circuit k;
    const double g = std::exp(-2.0 * std::numbers::pi * k.noiseCutoff / 48000.0);
    // The one-pole low-pass scales the variance of white noise by (1 - g) / (1 + g). Dividing by
    // the square root of that makes the filtered noise come out at the circuit's noise level
    // whatever the rate does to g.
    const double level = std::pow(10.0, k.noiseLevelDb / 20.0) / std::sqrt((1.0 - g) / (1.0 + g));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuLimiter engine;
        engine.prepare(c.layout, 48000.0);
        Block block(c.layout.size(), 2 * half);
        MuLimiter::Parameters p;
        p.noise = true;
        p.link = 0;
        for (int part = 0; part < 2; ++part)
        {
            // The new seed arrives with the call that starts at sample 1024, which is where the
            // model below restarts its generator.
            p.noiseSeed = seeds[part];
            std::vector<float*> at;
            for (auto* ptr : block.pointers)
                at.push_back(ptr + part * half);
            for (int offset = 0; offset < half; offset += 256)
            {
                std::vector<float*> chunk;
                for (auto* ptr : at)
                    chunk.push_back(ptr + offset);
                engine.process(chunk.data(), block.channels(), 256, p);
            }
        }
        for (const Channel& ch : c.channels)
        {
            SCOPED_TRACE(testing::Message() << "channel " << ch.channel);
            uint32_t x = 0;
            double low = 0;
            for (int n = 0; n < 2 * half; ++n)
            {
                // Only the generator state is set anew at the start of each half. The low-pass
                // value `low` deliberately lives outside this branch, since the filter continues
                // through a seed change.
                if (n % half == 0)
                {
                    const auto bits = static_cast<uint64_t>(seeds[n / half]);
                    // The sum wraps modulo 2^32, as the unit's 32-bit seed does. For group 3, 3 *
                    // 0x9e3779b9 wraps to 0xdaa66d2b before the other terms are added.
                    x = 0x1234567u + static_cast<uint32_t>(ch.group) * 0x9e3779b9u +
                        (static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits));
                    if (ch.side == 1)
                        x ^= 0x8e9ba8a8u;
                }
                // The first draw goes into s1 and the second becomes the state for the next
                // sample, so both are needed below.
                const uint32_t s1 = x * 1664525u + 1013904223u;
                x = s1 * 1664525u + 1013904223u;
                // Each draw, read as signed and divided by 2^31, is even between -1 and 1 with
                // variance 1/3. Two of them add to 2/3, and the factor sqrt(1.5) brings the
                // variance to 1, which `level` relies on.
                const double w =
                    (static_cast<int32_t>(x) / 2147483648.0 + static_cast<int32_t>(s1) / 2147483648.0) *
                    std::sqrt(1.5);
                low = low * g + w * (1.0 - g);
                ASSERT_FLOAT_EQ(block[ch.channel][static_cast<size_t>(n)], static_cast<float>(low * level))
                    << n;
            }
        }
    }
}

TEST(MuLimiterNoise, LevelIsTheCircuitNoiseLevel)
{
    NoiseRig rig(99, 44100.0);
    double sum = 0;
    for (float v : rig.block[0])
        sum += double(v) * v;
    const double rms = std::sqrt(sum / static_cast<double>(rig.block[0].size()));
    // The sum of squares covers only 4096 random samples, so the measured level scatters around
    // the nominal one and gets a tolerance of 10 percent.
    EXPECT_NEAR(rms, std::pow(10.0, brivane::mu::Circuit{}.noiseLevelDb / 20.0), 0.1 * rms);
}

//==============================================================================
struct HumCase
{
    int mains;
    double rate;
    double frequency; // 0: no hum
};

TEST(MuLimiterHum, FrequencyAndAmplitudeFollowTheMainsSwitch)
{
    // The circuit gives the hum level as an RMS value, hence the factor sqrt(2) for the peak of
    // the sine.
    const double peak = std::pow(10.0, brivane::mu::Circuit{}.humLevelDb / 20.0) * std::numbers::sqrt2;
    // Switch positions 2 and 3 both expect 120 Hz, and position 0 no hum at all. The other rates
    // show that the frequency follows the clock and not a fixed number of samples.
    for (const HumCase c :
         {HumCase{1, 48000.0, 100.0}, HumCase{2, 48000.0, 120.0}, HumCase{3, 48000.0, 120.0},
          HumCase{1, 44100.0, 100.0}, HumCase{2, 96000.0, 120.0}, HumCase{0, 48000.0, 0.0}})
    {
        SCOPED_TRACE(testing::Message() << "mains " << c.mains << " at " << c.rate);
        MuLimiter engine;
        engine.prepare(Set::stereo(), c.rate);
        MuLimiter::Parameters p;
        p.mains = c.mains;
        const int length = static_cast<int>(c.rate); // one second
        Block block(2, length);
        run(engine, block, p, 512);

        EXPECT_EQ(block[0], block[1]); // one hum value serves both channels
        float largest = 0;
        std::vector<double> crossings; // rising zero crossings, interpolated
        for (int n = 1; n < length; ++n)
        {
            // A straight line between the two samples places the crossing between them: from -1 to
            // 3 it lies at 0.25 of the way. Without this, whole-sample positions would be too
            // coarse for the 0.001 Hz tolerance.
            const float x0 = block[0][static_cast<size_t>(n - 1)], x1 = block[0][static_cast<size_t>(n)];
            largest = std::max(largest, std::abs(x1));
            if (x0 < 0 && x1 >= 0)
                crossings.push_back(n - 1 + x0 / (x0 - x1));
        }
        if (c.frequency == 0)
        {
            EXPECT_LT(largest, 1e-12f); // the circuit at rest, rounding only
            // Without hum there are no crossings worth measuring, and the count check below would
            // fail.
            continue;
        }
        ASSERT_GE(crossings.size(), 10u);
        // The number of periods is one less than the number of crossings. Averaging from the first
        // to the last spreads the error of the two end points over the whole second.
        const double period =
            (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
        EXPECT_NEAR(c.rate / period, c.frequency, 1e-3);
        EXPECT_NEAR(largest, peak, 1e-3 * peak);
    }
}

//==============================================================================
// A not-a-number control never compares equal, so every block rebuilds the settings: a target
// disturbed by hand is restored by the next block only then.
TEST(MuLimiterSettings, NotANumberParametersRebuildEveryBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* field;
        float MuLimiter::Parameters::*member;
    };
    const Case cases[] = {{"inputA", &MuLimiter::Parameters::inputA},
                          {"thresholdA", &MuLimiter::Parameters::thresholdA},
                          {"outputA", &MuLimiter::Parameters::outputA},
                          {"balanceA", &MuLimiter::Parameters::balanceA},
                          {"zeroA", &MuLimiter::Parameters::zeroA},
                          {"inputB", &MuLimiter::Parameters::inputB},
                          {"thresholdB", &MuLimiter::Parameters::thresholdB},
                          {"outputB", &MuLimiter::Parameters::outputB},
                          {"balanceB", &MuLimiter::Parameters::balanceB},
                          {"zeroB", &MuLimiter::Parameters::zeroB}};
    // Tells whether a second block with the same parameters rebuilds the settings. The first block
    // sets the targets, 123.0 is then planted in one of them, and only a rebuild in the second
    // block replaces it.
    auto rebuilds = [](const MuLimiter::Parameters& p)
    {
        MuLimiter engine;
        engine.prepare(Set::stereo(), 48000.0);
        Block block(2, 32);
        run(engine, block, p);
        UnitInternals::controls(brivane::EngineInternals::units(engine)[0]).outputGainTarget[0] = 123.0;
        run(engine, block, p);
        return UnitInternals::controls(brivane::EngineInternals::units(engine)[0]).outputGainTarget[0] !=
               123.0;
    };
    // The counter-check with ordinary numbers: an unchanged record leaves the planted value in
    // place, so the method can see the difference.
    EXPECT_FALSE(rebuilds({}));
    for (const auto& c : cases)
    {
        MuLimiter::Parameters p;
        p.*c.member = nan;
        EXPECT_TRUE(rebuilds(p)) << c.field;
    }
}

// Settings are rebuilt whenever the control record changes, and every field counts on its own: a
// block that changes one field alone leaves every unit holding the settings of the new record.
TEST(MuLimiterSettings, AChangeOfAnyOneFieldRebuildsTheUnits)
{
    using Parameters = MuLimiter::Parameters;
    // A field name and a function that moves this one field away from its default. The lambdas
    // capture nothing, which is what lets them convert to the plain function pointer. A new value
    // must differ from the default, or the block would change nothing.
    struct Case
    {
        const char* field;
        void (*change)(Parameters&);
    };
    const Case cases[] = {
        {"inputA", [](Parameters& p) { p.inputA = -11; }},
        {"thresholdA", [](Parameters& p) { p.thresholdA = 7; }},
        {"timeA", [](Parameters& p) { p.timeA = 5; }},
        {"outputA", [](Parameters& p) { p.outputA = 3; }},
        {"balanceA", [](Parameters& p) { p.balanceA = -2; }},
        {"zeroA", [](Parameters& p) { p.zeroA = -1.5f; }},
        {"inputB", [](Parameters& p) { p.inputB = -12; }},
        {"thresholdB", [](Parameters& p) { p.thresholdB = 8; }},
        {"timeB", [](Parameters& p) { p.timeB = 6; }},
        {"outputB", [](Parameters& p) { p.outputB = -3; }},
        {"balanceB", [](Parameters& p) { p.balanceB = 4; }},
        {"zeroB", [](Parameters& p) { p.zeroB = 2; }},
        {"link", [](Parameters& p) { p.link = 0; }},
        {"mains", [](Parameters& p) { p.mains = 2; }},
        {"noise", [](Parameters& p) { p.noise = true; }},
        {"toleranceSeed", [](Parameters& p) { p.toleranceSeed = 0x5eed; }},
    };
    const auto sameSide = [](const brivane::mu::Settings::Side& a, const brivane::mu::Settings::Side& b)
    {
        return a.input == b.input && a.threshold == b.threshold && a.time == b.time && a.output == b.output &&
               a.balance == b.balance && a.zero == b.zero;
    };
    // Compares the raw bytes, so it is stricter than comparing values: 0.0 and -0.0 differ, and
    // padding bytes in the type would count too.
    const auto sameTolerance = [](const brivane::mu::Tolerance& a, const brivane::mu::Tolerance& b)
    { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        MuLimiter engine;
        // This layout gives several units in one engine, pairs as well as a single channel, so a
        // rebuild that reached only the first unit would be noticed.
        engine.prepare(Set::create5point1(), 48000.0);
        Parameters p;
        Block block(6, 32);
        run(engine, block, p);
        c.change(p);
        run(engine, block, p);
        for (size_t i = 0; i < engine.getGroups().size(); ++i)
        {
            // The LFE group is skipped: its channel is only delayed, so the control record has no
            // bearing on it.
            if (engine.getGroups()[i].lfe)
                continue;
            // The expectation comes from the engine's own buildSettings. The test therefore shows
            // that the units hold the settings of the new record, not that the mapping from
            // controls to settings is right.
            const brivane::mu::Settings expected = MuLimiter::buildSettings(p, engine.getGroups()[i]);
            const brivane::mu::Settings& held = brivane::EngineInternals::units(engine)[i].getSettings();
            EXPECT_TRUE(sameSide(held.sideA, expected.sideA)) << "group " << i;
            EXPECT_TRUE(sameSide(held.sideB, expected.sideB)) << "group " << i;
            EXPECT_TRUE(sameTolerance(held.toleranceA, expected.toleranceA)) << "group " << i;
            EXPECT_TRUE(sameTolerance(held.toleranceB, expected.toleranceB)) << "group " << i;
            EXPECT_EQ(held.link, expected.link) << "group " << i;
            EXPECT_EQ(held.mains, expected.mains) << "group " << i;
            EXPECT_EQ(held.noise, expected.noise) << "group " << i;
        }
    }
}

// After the first block every changed control glides to its new target, once per host sample with
// the circuit's smoothing time: v(n) = target + (v(0) - target) (1 - c)^n. The split carries the
// cathode network with it: its coefficients stay those of the split in force.
TEST(MuLimiterSettings, ControlsGlideToTheirTargetsWithTheSmoothingTime)
{
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        MuLimiter engine;
        engine.prepare(Set::stereo(), rate);
        MuLimiter::Parameters p;
        p.link = 0;
        Block block(2, 64);
        // The first block takes its controls at once, without a glide, so the values read below
        // are a settled starting point.
        run(engine, block, p);
        // Refers into the engine's own units, so it follows every later block.
        const brivane::mu::Unit& u = brivane::EngineInternals::units(engine)[0];
        const auto start =
            std::array{UnitInternals::controls(u).inputGain[0], UnitInternals::controls(u).threshold[0],
                       UnitInternals::controls(u).zeroVoltage[0], UnitInternals::controls(u).split[1]};
        p.inputA = -12;
        p.thresholdA = 8;
        p.zeroA = -2;
        p.balanceB = 6;
        // This run already counts as the first 64 samples of the glide, which is why the loop
        // below starts at 1 and runs the next block only at its end.
        run(engine, block, p); // the targets are set when the block starts
        const auto target = std::array{
            UnitInternals::controls(u).inputGainTarget[0], UnitInternals::controls(u).thresholdTarget[0],
            UnitInternals::controls(u).zeroVoltageTarget[0], UnitInternals::controls(u).splitTarget[1]};
        const brivane::mu::Circuit& k = u.getSettings().circuit;
        // The step per host sample for the smoothing time constant: after smoothingTime seconds a
        // factor 1/e of the distance is left. It depends on the rate, so that the glide lasts
        // equally long at 48 and 96 kHz.
        const double c = 1.0 - std::exp(-1.0 / (k.smoothingTime * rate));
        for (int blocks = 1; blocks <= 40; ++blocks)
        {
            const double remaining = std::pow(1.0 - c, 64.0 * blocks);
            const auto now =
                std::array{UnitInternals::controls(u).inputGain[0], UnitInternals::controls(u).threshold[0],
                           UnitInternals::controls(u).zeroVoltage[0], UnitInternals::controls(u).split[1]};
            const char* names[] = {"input gain", "threshold", "zero", "split"};
            for (size_t i = 0; i < 4; ++i)
            {
                // Both the distance and the tolerance below would be zero if the control had not
                // moved, and the check would prove nothing.
                ASSERT_NE(start[i], target[i]) << names[i];
                ASSERT_NEAR(now[i], target[i] + (start[i] - target[i]) * remaining,
                            1e-9 * std::abs(start[i] - target[i]))
                    << names[i] << " after " << 64 * blocks << " samples";
            }
            const double s = UnitInternals::controls(u).split[1];
            // The split s divides the balance resistance into s and 1 - s, which adds a quarter of
            // it at the centre and nothing at either end.
            const double h = k.cathodeResistance + k.balanceResistance * s * (1.0 - s);
            const auto& sc = UnitInternals::splitCoefficients(u)[1];
            ASSERT_NEAR(sc.h, h, 1e-12 * h);
            // The two voltages share splitVoltage between them and must add up to it at every
            // point of the glide. Coefficients kept from the target or the start would fail here
            // while s is still moving.
            ASSERT_NEAR(sc.w1, s * k.splitVoltage, 1e-12);
            ASSERT_NEAR(sc.w2, (1.0 - s) * k.splitVoltage, 1e-12);
            run(engine, block, p);
        }
    }
}

TEST(MuLimiterSettings, OnlyANewNoiseSeedReseedsTheGenerators)
{
    MuLimiter engine;
    engine.prepare(Set::stereo(), 48000.0);
    MuLimiter::Parameters p;
    p.noiseSeed = 5;
    Block block(2, 16);
    run(engine, block, p);
    const uint32_t base = UnitInternals::noise(brivane::EngineInternals::units(engine)[0]).noiseSeedBase;
    // The high half of the seed 5 is zero, so it folds to 5 itself, and group 0 adds nothing
    // further.
    EXPECT_EQ(base, 0x1234567u + 5u);
    EXPECT_EQ(UnitInternals::noise(brivane::EngineInternals::units(engine)[0]).noiseState[1],
              base ^ 0x8e9ba8a8u);

    // Planted values that no seeding would produce here, so a restart of the generators cannot go
    // unnoticed.
    UnitInternals::noise(brivane::EngineInternals::units(engine)[0]).noiseState = {1, 2};
    p.inputA = -10; // a change of another field keeps the generators running
    run(engine, block, p);
    EXPECT_EQ(UnitInternals::noise(brivane::EngineInternals::units(engine)[0]).noiseState[0], 1u);
    // Folds to 3 ^ 9 = 10, which differs from both halves and shows that the high half takes part.
    p.noiseSeed = (int64_t{3} << 32) | 9;
    run(engine, block, p);
    EXPECT_EQ(UnitInternals::noise(brivane::EngineInternals::units(engine)[0]).noiseSeedBase,
              0x1234567u + (3u ^ 9u));
    // For group 1, 0x01234567 + 0x9e3779b9 = 0x9f5abf20, before any noise seed is added.
    EXPECT_EQ(MuLimiter::groupSeedBase(1), 0x9f5abf20u);
}

TEST(MuLimiterRate, LatencyIsThatOfTheOversampledUnits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double rate;
        int32_t latency;
    };
    // The limit of 60000 Hz is included on the oversampled side. Zero, negative and non-finite
    // rates must answer 0 and not a latency, although -48000 is also below the limit.
    for (const Case c :
         {Case{44100, 51}, {60000, 51}, {60001, 0}, {192000, 0}, {0, 0}, {-48000, 0}, {nan, 0}, {inf, 0}})
    {
        EXPECT_EQ(MuLimiter::latencyForRate(c.rate), c.latency) << c.rate;
        // The static answer and the latency of a real unit have to agree, since one can be asked
        // before any unit exists. Only usable rates are given to a unit.
        if (std::isfinite(c.rate) && c.rate > 0)
        {
            brivane::mu::Unit unit;
            unit.prepare(2, 0, c.rate);
            EXPECT_EQ(unit.getLatency(), c.latency) << c.rate;
        }
    }
}

//==============================================================================
TEST(MuLimiterRate, UnusableRatePassesAudioUnchanged)
{
    for (const double rate :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, -48000.0})
    {
        SCOPED_TRACE(rate);
        MuLimiter engine;
        engine.prepare(Set::create5point1(), rate);
        Block block(6, 300);
        for (int c = 0; c < 6; ++c)
            for (int n = 0; n < 300; ++n)
                block[c][static_cast<size_t>(n)] = static_cast<float>(std::sin(0.01 * n * (c + 1)));
        // A usable rate would clean this sample to 0, so its survival shows that the block is not
        // touched at all.
        block[0][5] = std::numeric_limits<float>::quiet_NaN();
        const auto original = block.data;
        MuLimiter::Parameters p;
        // Hum and noise are asked for on purpose: without a usable rate neither may be added, and
        // the LFE channel must not be delayed either.
        p.mains = 1;
        p.noise = true;
        run(engine, block, p, 64);
        for (int c = 0; c < 6; ++c)
            for (int n = 0; n < 300; ++n)
            {
                const float in = original[static_cast<size_t>(c)][static_cast<size_t>(n)];
                const float out = block[c][static_cast<size_t>(n)];
                // Not-a-number is unequal to itself, so the planted sample needs its own
                // condition; all others must match exactly.
                ASSERT_TRUE(out == in || (std::isnan(in) && std::isnan(out))) << c << " " << n;
            }
    }
}

} // namespace
