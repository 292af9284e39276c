#pragma once

#include "engine/mu/Settings.h"
#include "engine/mu/Unit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace brivane
{
struct EngineInternals;

// The limiter engine: groups the bus channels into units, runs them in place and publishes
// nine lock-free meter readings.
class MuLimiter
{
public:
    struct Parameters
    {
        float inputA = -4, thresholdA = 5;
        int32_t timeA = 2;
        float outputA = 0, balanceA = 0, zeroA = 0;
        float inputB = -4, thresholdB = 5;
        int32_t timeB = 2;
        float outputB = 0, balanceB = 0, zeroB = 0;
        int32_t link = 1, mains = 0;
        bool noise = false;
        int64_t toleranceSeed = 0, noiseSeed = 0;
    };

    struct Readings
    {
        float gainReduction, inputPeak, outputLevel, gainReductionA, gainReductionB, outputLevelA,
            outputLevelB, inputLevelA, inputLevelB;
    };

    struct ChannelGroup
    {
        int32_t first;
        int32_t second;
        bool lfe;
    };

    struct LfeDelay
    {
        std::vector<float> ring;
        int32_t writePos = 0;
    };

    struct PeakCell
    {
        float rest = 0.0f;
        std::atomic<float> peak{0.0f};
    };

    // The widest bus the engine serves; channels past it pass untouched.
    static constexpr int32_t maxChannels = 16;
    static constexpr int32_t subBlockSize = 64;
    // Group i's noise seed base is noiseSeedOrigin + i noiseSeedStride (2^32 over the golden ratio).
    static constexpr uint32_t noiseSeedOrigin = 0x1234567u;
    static constexpr uint32_t noiseSeedStride = 0x9e3779b9u;

    // Groups the layout's channels into units and prepares them for the rate: the latency of their
    // oversampling, each unit's filters and tables, the LFE channels' delays, readings at rest. The
    // first block after it builds every unit's settings and puts the units at rest there.
    void prepare(const juce::AudioChannelSet& layout, double sampleRate);
    // The same with the units' tables built from the given model data; data that does not load
    // leaves the units unprepared, so the engine passes their audio through.
    void prepare(const juce::AudioChannelSet& layout, double sampleRate, std::span<const double> modelData);
    // Back to rest for the layout and rate already prepared: the units, the LFE delays and the
    // readings. Allocates nothing and takes no lock; the next block rebuilds the units' settings
    // as the first block after a preparation does.
    void reset() noexcept;
    void process(float* const* channels, int32_t numChannels, int32_t numSamples,
                 const Parameters& parameters) noexcept;
    // Exchanges every peak with its rest value (used by the editor).
    Readings takeReadings() noexcept;

    // What the last preparation set up: the delay the engine adds (in samples), the channels it
    // serves, the rate and layout, and the channel groups with their units.
    int32_t getLatency() const noexcept { return latency; }
    int32_t getChannelCount() const noexcept { return channelCount; }
    double getSampleRate() const noexcept { return sampleRate; }
    const juce::AudioChannelSet& getLayout() const noexcept { return channelSet; }
    std::span<const ChannelGroup> getGroups() const noexcept { return groups; }
    std::span<const mu::Unit> getUnits() const noexcept { return units; }

    // The settings record of one unit, from the control record and the group's channels.
    static mu::Settings buildSettings(const Parameters& parameters, const ChannelGroup& group) noexcept;
    // The latency the preparation stores, that of the units' oversampling; a rate that is not
    // finite and positive runs nothing, so it adds no delay either.
    static int32_t latencyForRate(double rate) noexcept
    {
        return mu::Unit::latencyForFactor(mu::Unit::oversamplingFactor(rate));
    }
    // Noise seed base of group i; it advances over LFE groups too.
    static uint32_t groupSeedBase(int32_t groupIndex) noexcept
    {
        return noiseSeedOrigin + static_cast<uint32_t>(groupIndex) * noiseSeedStride;
    }

private:
    friend struct EngineInternals;

    // Every reading cell back at its rest value.
    void clearReadings() noexcept;
    void groupChannels(const juce::AudioChannelSet& layout);
    void prepareDelays(int32_t latencySamples);
    // Pairs one-channel units that can share their tube solves.
    void pairOneChannelUnits();
    // One sub-block of every group: the LFE delays and the units, with their readings.
    void runGroups(float* const* channels, int32_t offset, int32_t length,
                   std::array<float, 9>& running) noexcept;

    std::vector<mu::Unit> units;
    std::vector<ChannelGroup> groups;
    std::vector<LfeDelay> lfeDelays;
    // Per group: the index of the one-channel unit it runs beside, or one of these.
    static constexpr int32_t alone = -1, withPartner = -2;
    std::vector<int32_t> sideBySide;
    juce::AudioChannelSet channelSet;
    double sampleRate = 0;
    int32_t channelCount = 0;
    Parameters previousParameters;
    bool previousValid = false;
    int32_t latency = 0;
    std::array<PeakCell, 9> peaks;
};

} // namespace brivane
