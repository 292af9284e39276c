#pragma once

#include "engine/mu/HalfBand.h"
#include "engine/mu/Settings.h"
#include "engine/mu/SideChain.h"
#include "engine/mu/Tables.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brivane::mu
{

// One limiter unit: side A and an optional side B of one channel group.
class Unit
{
public:
    static constexpr int32_t blendSteps = 40;
    static constexpr int32_t blendRingSize = 64;
    static constexpr int32_t oversampledLatency = 51;
    // Oversampled steps over which a side's bias jump at linking fades out, per unit of factor.
    static constexpr int32_t linkFadeSteps = 40;

    using TimingNetwork = mu::TimingNetwork;
    using SideChainState = mu::SideChainState;

    void prepare(int numChannels, uint32_t noiseSeedBase, double sampleRate);
    void applySettings(const Settings& newSettings) noexcept;
    void reset() noexcept;

    // Every smoothed control takes its target at once (no ramp after a prepare).
    void jumpToTargets() noexcept;
    // One host-rate smoothing step of both sides' controls.
    void smoothControls() noexcept;
    void updateSplitCoefficients(int side) noexcept;

    // One circuit step at the unit's running rate; side B gives 0 in a one-channel unit.
    std::array<double, 2> step(double inA, double inB) noexcept;

    // One host sample through the 4x round trip: up through both half-band stages, four
    // circuit steps, down again. Side B gives 0 in a one-channel unit.
    std::array<double, 2> oversampledSample(double inA, double inB) noexcept;

    // Clears every half-band history and the pending half-rate samples; the taps stay.
    void resetOversampling() noexcept;

    // One step of a side's side chain: count is 1 (its own drive) or 2 (both drives, for side A
    // of a linked unit); gridCurrent is the side's, or both sides' sum when linked.
    void sideChainStep(int side, const double* drives, int count, double gridCurrent) noexcept;

    // Gain-reduction meter reading of a side, in dB.
    float meterGainReduction(int side) const noexcept;

    bool isLatVert() const noexcept { return settings.link == 2; }
    // Linked, side A's side chain serves both sides.
    bool isLinked() const noexcept { return settings.link == 1 && channels == 2; }
    int32_t blendTarget() const noexcept { return isLatVert() ? blendSteps : 0; }

    Settings settings;

    double sampleRate = 0;
    double oversampledRate = 0;
    double oversampledPeriod = 0;
    int32_t channels = 1;
    int32_t factor = 1;
    int32_t latency = 0;

    // Shared model tables; the plain pointer is what the audio path reads.
    std::shared_ptr<const Tables> sharedTables;
    const Tables* tables = nullptr;

    std::array<bool, 2> operatingPointDirty{true, true};
    bool prepared = false;
    bool circuitDirty = true;
    Circuit circuitCopy;

    // Smoothed controls (side A, side B) and their targets.
    std::array<double, 2> inputGain{1.0, 1.0};
    std::array<double, 2> outputGain{1.0, 1.0};
    std::array<double, 2> threshold{0.0, 0.0};
    std::array<double, 2> zeroVoltage{0.0, 0.0};
    std::array<double, 2> split{0.0, 0.0};
    std::array<double, 2> inputGainTarget{1.0, 1.0};
    std::array<double, 2> outputGainTarget{1.0, 1.0};
    std::array<double, 2> thresholdTarget{0.0, 0.0};
    std::array<double, 2> zeroVoltageTarget{0.0, 0.0};
    std::array<double, 2> splitTarget{0.0, 0.0};

    // Side chain: time-constant position index 0 to 5, tolerance of the timing capacitors,
    // network coefficients, rectifier and charge per side.
    std::array<int32_t, 2> timeIndex{0, 0};
    std::array<double, 2> timingFactor{1.0, 1.0};
    std::array<TimingNetwork, 2> timing;
    Rectifier rectifier;
    double clipInverse = 0;
    std::array<SideChainState, 2> sideChain;
    bool wasLinked = true;
    int32_t linkFadeCountdown = 0;
    std::array<double, 2> linkFadeDifference{0.0, 0.0};

    double smoothingCoefficient = 0;
    double noiseCoefficient = 0;
    double noiseLevel = 0;
    double humAmplitude = 0;
    double humIncrement = 0;

    // Lateral/vertical blend: encoder position now, decoder position delayed by the latency.
    int32_t blendPosition = 0;
    std::array<int32_t, blendRingSize> blendRing{};
    int32_t blendWriteIndex = 0;
    int32_t blendCountdown = 0;

    uint32_t noiseSeedBase = 0;
    std::array<uint32_t, 2> noiseState{0u, 0u};
    std::array<double, 2> noiseLowPass{0.0, 0.0};
    double humPhase = 0;

    // Oversampling filters, side A then side B.
    std::array<HalfBandLong, 2> upLong;
    std::array<HalfBandLong, 2> downLong;
    std::array<HalfBandShort, 2> upShort;
    std::array<HalfBandShort, 2> downShort;
    // Per side, the second half-rate sample of the previous host sample, waiting for the
    // first stage's down-sampler.
    std::array<double, 2> pendingHalfRate{0.0, 0.0};

private:
    // Merges or splits the side chains when the linked state changes.
    void applyLinkTransition() noexcept;
    void applyTimingNetworks() noexcept;
};

} // namespace brivane::mu
