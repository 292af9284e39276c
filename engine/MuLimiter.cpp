/*
 * Runs the limiter over a channel layout by splitting it into pairs, single channels and LFE
 * channels. prepare builds the groups and gives each a unit or, for LFE, a delay that matches the
 * units' latency; it must come before process, which returns at once while there are no units.
 * process applies changed parameters, then works in place through sub-blocks and collects level
 * maxima. These end up in atomic cells that takeReadings empties, so a reader needs no lock.
 */
#include "engine/MuLimiter.h"

#include "engine/mu/ModelData.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
namespace
{
using ChannelType = juce::AudioChannelSet::ChannelType;

// Two channel types that share a two-channel unit. The left member becomes side A and the right
// one side B, whichever comes first in the layout.
struct ChannelPair
{
    ChannelType left;
    ChannelType right;
};

constexpr ChannelPair channelPairs[] = {
    {juce::AudioChannelSet::left, juce::AudioChannelSet::right},
    {juce::AudioChannelSet::leftSurround, juce::AudioChannelSet::rightSurround},
    {juce::AudioChannelSet::leftCentre, juce::AudioChannelSet::rightCentre},
    {juce::AudioChannelSet::leftSurroundSide, juce::AudioChannelSet::rightSurroundSide},
    {juce::AudioChannelSet::leftSurroundRear, juce::AudioChannelSet::rightSurroundRear},
    {juce::AudioChannelSet::topFrontLeft, juce::AudioChannelSet::topFrontRight},
    {juce::AudioChannelSet::topRearLeft, juce::AudioChannelSet::topRearRight},
    {juce::AudioChannelSet::topSideLeft, juce::AudioChannelSet::topSideRight},
    {juce::AudioChannelSet::wideLeft, juce::AudioChannelSet::wideRight},
};

// Indexes both the atomic peaks and the running maxima of a block. runGroups spells the array size
// as 9 in its signature, so a new entry must be matched there and in takeReadings.
enum Reading
{
    gainReduction,
    inputPeak,
    outputLevel,
    gainReductionA,
    gainReductionB,
    outputLevelA,
    outputLevelB,
    inputLevelA,
    inputLevelB,
    readingCount
};

// pi / (2 sqrt 2): the mean absolute value of a sine times this reads its RMS value.
constexpr float averageToRms = 1.1107208f;

// A NaN never replaces a running value (the comparison is false).
inline void raise(float& running, float value) noexcept
{
    if (value > running)
        running = value;
}

// Lifts the cell to value unless it already holds more. A failed exchange reloads seen, so the
// loop ends once the store succeeds or another thread has put in something at least as high; a NaN
// ends it at once. Relaxed order suffices because each reading stands alone.
void raisePeak(std::atomic<float>& cell, float value) noexcept
{
    float seen = cell.load(std::memory_order_relaxed);
    while (value > seen && !cell.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
}

// A sine of peak 1 averages 0.6366, which times 1.1107 reads 0.7071, its RMS value. The divisor is
// at least 1, so an empty block reads 0 and not NaN.
float averageLevel(const float* samples, int32_t length) noexcept
{
    float sum = 0.0f;
    for (int32_t n = 0; n < length; ++n)
        sum += std::abs(samples[n]);
    return sum / static_cast<float>(std::max(length, 1)) * averageToRms;
}

// What the circuit gets of a sample: not finite counts as 0, the rest is held within 1000.
float sanitised(float sample) noexcept
{
    // 2500 becomes 1000, while an infinity becomes 0 and not the limit.
    return std::isfinite(sample) ? std::clamp(sample, -1000.0f, 1000.0f) : 0.0f;
}

void sanitiseInput(float* samples, int32_t length) noexcept
{
    bool dirty = false;
    // Written as a negated <= so that a NaN, which fails each comparison, counts as dirty as well.
    // A block within range is only read, never written.
    for (int32_t n = 0; n < length; ++n)
        dirty |= !(std::abs(samples[n]) <= 1000.0f);
    if (!dirty)
        return;
    for (int32_t n = 0; n < length; ++n)
        samples[n] = sanitised(samples[n]);
}

// A NaN differs from itself, so a NaN parameter makes process apply the settings anew with each
// block.
bool sameFloat(float a, float b) noexcept
{
    return a == b;
}

// Any field that buildSettings or the noise seeding reads has to be compared here, or process will
// not notice when it changes.
bool sameParameters(const MuLimiter::Parameters& a, const MuLimiter::Parameters& b) noexcept
{
    return sameFloat(a.inputA, b.inputA) && sameFloat(a.thresholdA, b.thresholdA) && a.timeA == b.timeA &&
           sameFloat(a.outputA, b.outputA) && sameFloat(a.balanceA, b.balanceA) &&
           sameFloat(a.zeroA, b.zeroA) && sameFloat(a.inputB, b.inputB) &&
           sameFloat(a.thresholdB, b.thresholdB) && a.timeB == b.timeB && sameFloat(a.outputB, b.outputB) &&
           sameFloat(a.balanceB, b.balanceB) && sameFloat(a.zeroB, b.zeroB) && a.link == b.link &&
           a.mains == b.mains && a.noise == b.noise && a.toleranceSeed == b.toleranceSeed &&
           a.noiseSeed == b.noiseSeed;
}

// A ring of n slots delays by n - 1 samples: it writes one slot and reads the next, the oldest.
// With n = 4, a sample written to slot 1 is read when writePos reaches 0, three samples later.
// With n = 1 both are the same slot and the audio passes undelayed.
void runLfeDelay(MuLimiter::LfeDelay& delay, float* samples, int32_t length) noexcept
{
    const auto n = static_cast<int32_t>(delay.ring.size());
    if (n == 0)
        return;
    for (int32_t i = 0; i < length; ++i)
    {
        delay.writePos = delay.writePos + 1 == n ? 0 : delay.writePos + 1;
        delay.ring[static_cast<size_t>(delay.writePos)] = samples[i];
        samples[i] = delay.ring[static_cast<size_t>(delay.writePos + 1 == n ? 0 : delay.writePos + 1)];
    }
}

static_assert(MuLimiter::subBlockSize <= mu::Unit::maxOversampledBlock, "a unit takes a sub-block at once");

// Pointers into the caller's buffers for the current sub-block. Test two before treating b as a
// second channel, since it may alias a.
struct GroupChannels
{
    float* a;
    float* b; // a again for one channel
    bool two;
};

// A group's channels of the sub-block, sanitised, with their input levels read.
GroupChannels openGroup(const MuLimiter::ChannelGroup& group, float* const* channels, int32_t offset,
                        int32_t length, std::array<float, readingCount>& running) noexcept
{
    const bool twoChannels = group.second >= 0;
    float* a = channels[group.first] + offset;
    float* b = twoChannels ? channels[group.second] + offset : a;

    sanitiseInput(a, length);
    if (twoChannels)
        sanitiseInput(b, length);

    // Levels of what the circuit gets, so no infinity reaches the meters.
    raise(running[inputLevelA], averageLevel(a, length));
    if (twoChannels)
        raise(running[inputLevelB], averageLevel(b, length));
    return {a, b, twoChannels};
}

// The unit's gain reduction and output levels after its sub-block.
void readGroup(const mu::Unit& unit, const GroupChannels& g, int32_t length,
               std::array<float, readingCount>& running) noexcept
{
    // Runs after the unit has processed, when the buffers behind g hold its output. Raising makes
    // each figure the maximum over groups and sub-blocks, and gainReduction the larger of both
    // sides.
    const float gA = unit.meterGainReduction(0);
    raise(running[gainReduction], gA);
    raise(running[gainReductionA], gA);
    raise(running[outputLevelA], averageLevel(g.a, length));
    if (g.two)
    {
        // Linked sides share side A's control voltage.
        const bool linked = unit.isLinked();
        const float gB = unit.meterGainReduction(linked ? 0 : 1);
        raise(running[gainReduction], gB);
        raise(running[gainReductionB], gB);
        raise(running[outputLevelB], averageLevel(g.b, length));
    }
}
} // namespace

void MuLimiter::prepare(const juce::AudioChannelSet& layout, double rate)
{
    prepare(layout, rate, mu::ModelData::values());
}

// Rebuilds everything that depends on layout and rate. The groups come first because units, delays
// and pairing are all indexed by them.
void MuLimiter::prepare(const juce::AudioChannelSet& layout, double rate, std::span<const double> modelData)
{
    sampleRate = rate;
    channelSet = layout;
    groupChannels(layout);

    // Until a unit is prepared it reads default tables, one set for all units of this layout.
    mu::Unit fresh;
    // assign copies fresh into each slot, and the copied shared pointer is what makes the units
    // use one set of tables.
    fresh.useTables(std::make_shared<const mu::Tables>());
    units.assign(groups.size(), fresh);
    // Makes the next process call apply settings, seed the noise and put the units at rest, even
    // if the parameters are unchanged.
    previousValid = false;

    // A rate that is no rate runs nothing through the filters, so it delays nothing either.
    latency = latencyForRate(rate);
    prepareDelays(latency);
    // An LFE group keeps an unprepared unit as a placeholder, so that units and groups share their
    // indices.
    for (size_t i = 0; i < groups.size(); ++i)
        if (!groups[i].lfe)
            units[i].prepare(groups[i].second >= 0 ? 2 : 1, groupSeedBase(static_cast<int32_t>(i)), rate,
                             modelData);
    pairOneChannelUnits();
    clearReadings();
}

// Fills sideBySide: the lower index of a pair holds its partner's index, the partner is marked
// withPartner, and the others stay alone. If groups 1 and 3 match, entry 1 becomes 3 and entry 3
// withPartner, which runGroups then skips. It follows the units' preparation, since
// canRunSideBySide examines the units themselves.
void MuLimiter::pairOneChannelUnits()
{
    sideBySide.assign(groups.size(), alone);
    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (groups[i].lfe || sideBySide[i] != alone)
            continue;
        for (size_t j = i + 1; j < groups.size(); ++j)
        {
            if (!groups[j].lfe && sideBySide[j] == alone && mu::Unit::canRunSideBySide(units[i], units[j]))
            {
                sideBySide[i] = static_cast<int32_t>(j);
                sideBySide[j] = withPartner;
                break;
            }
        }
    }
}

void MuLimiter::groupChannels(const juce::AudioChannelSet& layout)
{
    const int total = layout.size();
    // An empty layout still counts as one channel here, but served is then 0, so no group or unit
    // arises and process returns early.
    channelCount = std::clamp(total, 1, static_cast<int>(maxChannels));
    // Only the channels the engine serves are grouped; none at or past the limit is indexed.
    const int served = std::min(total, static_cast<int>(maxChannels));

    groups.clear();
    std::array<bool, maxChannels> taken{};
    for (int k = 0; k < served; ++k)
    {
        if (taken[static_cast<size_t>(k)])
            continue;
        taken[static_cast<size_t>(k)] = true;

        const ChannelType type = layout.getTypeOfChannel(k);
        ChannelGroup group{k, -1, type == juce::AudioChannelSet::LFE || type == juce::AudioChannelSet::LFE2};

        for (const auto& pair : channelPairs)
        {
            if (type != pair.left && type != pair.right)
                continue;
            // Either side may be met first. For left, centre, right, channel 0 finds its partner
            // at 2 and forms the group (0, 2); channel 1 runs alone, and channel 2 is already
            // taken when its turn comes.
            const ChannelType partnerType = type == pair.left ? pair.right : pair.left;
            const int partner = layout.getChannelIndexForType(partnerType);
            // A left or right whose partner is absent, beyond the limit or already taken stays a
            // one-channel group.
            if (partner >= 0 && partner < served && !taken[static_cast<size_t>(partner)])
            {
                taken[static_cast<size_t>(partner)] = true;
                group.lfe = false;
                group.first = type == pair.left ? k : partner;
                group.second = type == pair.left ? partner : k;
            }
            break;
        }
        groups.push_back(group);
    }
}

void MuLimiter::prepareDelays(int32_t latencySamples)
{
    lfeDelays.assign(groups.size(), LfeDelay{});
    for (size_t i = 0; i < groups.size(); ++i)
    {
        if (groups[i].lfe)
        {
            // One slot more than the latency, because a ring of n slots delays by n - 1 samples.
            // Zero latency leaves one slot and no delay.
            lfeDelays[i].ring.assign(static_cast<size_t>(std::max(latencySamples, 0) + 1), 0.0f);
            lfeDelays[i].writePos = 0;
        }
    }
}

// Allocates nothing and keeps groups, units and tables. Clearing previousValid leaves restarting
// the units to the next process call.
void MuLimiter::reset() noexcept
{
    // The units rest at their targets in the next block, which starts again as after a preparation.
    for (auto& delay : lfeDelays)
    {
        std::fill(delay.ring.begin(), delay.ring.end(), 0.0f);
        delay.writePos = 0;
    }
    previousValid = false;
    clearReadings();
}

// Each cell goes back to its own rest value, the same one takeReadings leaves behind.
void MuLimiter::clearReadings() noexcept
{
    for (auto& cell : peaks)
        cell.peak.store(cell.rest);
}

mu::Settings MuLimiter::buildSettings(const Parameters& p, const ChannelGroup& group) noexcept
{
    mu::Settings s;
    s.sideA = {p.inputA, p.thresholdA, p.timeA, p.outputA, p.balanceA, p.zeroA};
    s.sideB = {p.inputB, p.thresholdB, p.timeB, p.outputB, p.balanceB, p.zeroB};
    const auto seed = static_cast<uint64_t>(p.toleranceSeed);
    // Tolerances are drawn by channel index, so they stay with the channel and not with the group.
    // In a one-channel group both sides get the same draw.
    s.toleranceA = mu::Tolerance::fromSeed(seed, group.first);
    s.toleranceB = mu::Tolerance::fromSeed(seed, group.second >= 0 ? group.second : group.first);
    s.link = p.link;
    s.mains = p.mains;
    s.noise = p.noise;
    return s;
}

// Works in place on the caller's buffers. A channel count other than the prepared one leaves the
// audio untouched.
void MuLimiter::process(float* const* channels, int32_t numChannels, int32_t numSamples,
                        const Parameters& parameters) noexcept
{
    if (units.empty() || numChannels != channelCount || channels == nullptr)
        return;
    // Without a usable rate there is no circuit to run: the audio passes untouched.
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0))
        return;

    const size_t groupCount = std::min(groups.size(), units.size());

    if (!previousValid || !sameParameters(parameters, previousParameters))
    {
        // Noise is seeded only after prepare or reset, or when its seed changes, so turning a knob
        // does not restart the noise sequence.
        const bool reseed = !previousValid || parameters.noiseSeed != previousParameters.noiseSeed;
        const auto seedBits = static_cast<uint64_t>(parameters.noiseSeed);
        // Folds the 64-bit seed into 32 bits so that both halves count: a high half of 1 and a low
        // half of 2 give 3.
        const auto seedMix = static_cast<uint32_t>(seedBits >> 32) ^ static_cast<uint32_t>(seedBits);

        for (size_t i = 0; i < groupCount; ++i)
        {
            if (groups[i].lfe)
                continue;
            mu::Unit& unit = units[i];
            if (reseed)
            {
                const uint32_t seed = groupSeedBase(static_cast<int32_t>(i)) + seedMix;
                unit.seedNoise(seed);
            }
            unit.applySettings(buildSettings(parameters, groups[i]));
            // Comes after applySettings, which supplies the targets. A later parameter change
            // skips it.
            if (!previousValid)
                unit.restAtTargets();
        }
        previousParameters = parameters;
        previousValid = true;
    }

    std::array<float, readingCount> running{};
    for (int32_t offset = 0; offset < numSamples; offset += subBlockSize)
    {
        const int32_t length = std::min(subBlockSize, numSamples - offset);

        for (int32_t c = 0; c < numChannels; ++c)
        {
            // The input peak is read before runGroups, which overwrites these buffers. It counts
            // sanitised values but leaves the samples alone.
            const float* samples = channels[c] + offset;
            for (int32_t n = 0; n < length; ++n)
                raise(running[inputPeak], std::abs(sanitised(samples[n])));
        }

        runGroups(channels, offset, length, running);

        for (int32_t c = 0; c < numChannels; ++c)
            raise(running[outputLevel], averageLevel(channels[c] + offset, length));
    }

    // The atomics are touched once per call, not per sub-block, with the maxima gathered in the
    // local array.
    for (size_t r = 0; r < peaks.size(); ++r)
        raisePeak(peaks[r].peak, running[r]);
}

void MuLimiter::runGroups(float* const* channels, int32_t offset, int32_t length,
                          std::array<float, 9>& running) noexcept
{
    const size_t groupCount = std::min(groups.size(), units.size());
    for (size_t i = 0; i < groupCount; ++i)
    {
        // LFE passes through its delay only, to stay in time with the other channels; it is
        // sanitised but adds nothing to the per-side levels.
        if (groups[i].lfe)
        {
            if (i < lfeDelays.size())
            {
                float* samples = channels[groups[i].first] + offset;
                sanitiseInput(samples, length);
                runLfeDelay(lfeDelays[i], samples, length);
            }
        }
        else if (sideBySide[i] >= 0)
        {
            // Two one-channel units share their tube solves; each reads as if alone.
            const auto j = static_cast<size_t>(sideBySide[i]);
            // Both groups are opened before the joint run, because that run overwrites the input
            // their levels are read from.
            const GroupChannels first = openGroup(groups[i], channels, offset, length, running);
            const GroupChannels second = openGroup(groups[j], channels, offset, length, running);
            mu::Unit::processSideBySide(units[i], first.a, units[j], second.a, length);
            readGroup(units[i], first, length, running);
            readGroup(units[j], second, length, running);
        }
        else if (sideBySide[i] == alone && units[i].isPrepared())
        {
            // A group marked withPartner reaches neither branch, since its partner has handled it
            // already. An unprepared unit is passed over as well and its audio stays as it is.
            const GroupChannels g = openGroup(groups[i], channels, offset, length, running);
            units[i].process(g.a, g.b, length);
            readGroup(units[i], g, length, running);
        }
    }
}

// Reading empties the cells: each call returns the maxima since the previous one, so two readers
// would take peaks from each other.
MuLimiter::Readings MuLimiter::takeReadings() noexcept
{
    std::array<float, readingCount> taken{};
    // The exchange reads and resets in one step, so a peak raised in between is not lost but kept
    // for the next call.
    for (size_t r = 0; r < peaks.size(); ++r)
        taken[r] = peaks[r].peak.exchange(peaks[r].rest);
    // The braces fill Readings by position, so this order has to follow the order of its fields.
    return {taken[gainReduction],  taken[inputPeak],      taken[outputLevel],
            taken[gainReductionA], taken[gainReductionB], taken[outputLevelA],
            taken[outputLevelB],   taken[inputLevelA],    taken[inputLevelB]};
}

} // namespace brivane
