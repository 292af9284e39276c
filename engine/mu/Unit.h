#pragma once

#include "engine/mu/Controls.h"
#include "engine/mu/HalfBand.h"
#include "engine/mu/LatVert.h"
#include "engine/mu/NoiseAndHum.h"
#include "engine/mu/Oversampler.h"
#include "engine/mu/Resonance.h"
#include "engine/mu/Settings.h"
#include "engine/mu/SideChain.h"
#include "engine/mu/Tables.h"
#include "engine/mu/TransformerCore.h"
#include "engine/mu/TubePair.h"
#include "engine/mu/TubeSolve.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace brivane
{
struct UnitInternals;
}

namespace brivane::mu
{

// One limiter unit: side A and an optional side B of one channel group.
class Unit
{
public:
    static constexpr int32_t blendSteps = LatVert::fullPosition;
    static constexpr int32_t oversampledLatency = 51;
    // Host rates up to this run the circuit four times oversampled, faster ones at their own rate.
    static constexpr double oversamplingLimit = 60000.0; // Hz
    // The oversampling factor for a host rate (4 or 1) and the latency it brings.
    static int32_t oversamplingFactor(double rate, const Circuit& circuit = {}) noexcept
    {
        return circuit.oversamplingSwitch > 0.5 && rate > 0.0 && rate <= oversamplingLimit ? 4 : 1;
    }
    static int32_t latencyForFactor(int32_t oversampling) noexcept
    {
        return oversampling == 4 ? oversampledLatency : 0;
    }
    // Oversampled steps over which a side's bias jump at linking fades out, per unit of factor.
    static constexpr int32_t linkFadeSteps = 40;

    using TimingNetwork = mu::TimingNetwork;
    using SideChainState = mu::SideChainState;
    using TubeState = mu::TubeState;

    // A one-pole high-pass y = s + x, s = pole y - x; the caller applies the gain where the
    // circuit puts it.
    struct HighPass
    {
        double gain = 1;
        double pole = 0;
        double state = 0;

        double run(double x) noexcept
        {
            const double y = state + x;
            state = pole * y - x;
            return y;
        }
        // The bilinear high-pass at a corner frequency for a rate.
        void design(double corner, double rate) noexcept;
    };

    void prepare(int numChannels, uint32_t noiseSeedBase, double sampleRate);
    // The same with tables built from the given model data; data that does not load leaves the
    // unit unprepared, so the engine passes its audio through.
    void prepare(int numChannels, uint32_t noiseSeedBase, double sampleRate,
                 std::span<const double> modelData);
    void applySettings(const Settings& newSettings) noexcept;
    void reset() noexcept;

    // The controls at their targets, then the whole circuit at rest there.
    void restAtTargets() noexcept;
    // One host-rate smoothing step of both sides' controls.
    void smoothControls() noexcept;
    void updateSplitCoefficients(int side) noexcept;

    // The circuit model advanced by one step at the unit's running rate: input stage, tube pair,
    // output winding on its core, side-chain amplifier and side chain. Side B gives 0 in a
    // one-channel unit.
    std::array<double, 2> step(double inA, double inB) noexcept;

    // DC currents of a side's tube pair at a split and grid bias.
    void solveOperatingPoint(int side, double* x1, double* x2, double split, double bias) const noexcept;
    // Records a side's rest offsets from its current state.
    void settleTubes(int side) noexcept;

    // A run of at most maxOversampledBlock host samples of the unit's channels, in place (b is a
    // again in a one-channel unit): the Lat/Vert encoding as far as its ramp has gone, the
    // circuit with its per-sample smoothing, the decoding with the position each sample was
    // encoded with, hum and noise.
    void process(float* a, float* b, int32_t length) noexcept;
    // Two one-channel units that share their tables and oversampling, each on its own channel:
    // the same as processing each alone, with their tube solves side by side in the solver's lanes.
    static bool canRunSideBySide(const Unit& first, const Unit& second) noexcept;
    static void processSideBySide(Unit& first, float* a, Unit& second, float* b, int32_t length) noexcept;

    // One host sample through the 4x round trip: up through both half-band stages, four
    // circuit steps, down again. Side B gives 0 in a one-channel unit.
    std::array<double, 2> oversampledSample(double inA, double inB) noexcept;

    static constexpr int32_t maxOversampledBlock = Oversampler::maxBlock;
    // A run of host samples (at most maxOversampledBlock) through the 4x round trip; before each
    // sample's circuit steps the controls take one smoothing step, and each output is scaled by
    // the output gain of its own sample.
    void oversampledBlock(const double* inA, const double* inB, int32_t count, double* outA,
                          double* outB) noexcept;

    // One step of a side's side chain: count is 1 (its own drive) or 2 (both drives, for side A
    // of a linked unit); gridCurrent is the side's, or both sides' sum when linked.
    void sideChainStep(int side, const double* drives, int count, double gridCurrent) noexcept;

    // Gain-reduction meter reading of a side, in dB.
    float meterGainReduction(int side) const noexcept;

    bool isLatVert() const noexcept { return settings.link == 2; }
    // Linked, side A's side chain serves both sides.
    bool isLinked() const noexcept { return settings.link == 1 && channels == 2; }
    int32_t blendTarget() const noexcept { return isLatVert() ? blendSteps : 0; }

    // Whether the last preparation left a circuit to run; an unprepared unit passes its audio.
    bool isPrepared() const noexcept { return prepared; }
    int32_t channelCount() const noexcept { return channels; }
    // The oversampling factor (4 or 1) and the latency of the last preparation.
    int32_t getFactor() const noexcept { return factor; }
    int32_t getLatency() const noexcept { return latency; }
    const Settings& getSettings() const noexcept { return settings; }
    // The tables an unprepared unit reads; preparing it replaces them.
    void useTables(std::shared_ptr<const Tables> shared) noexcept
    {
        sharedTables = std::move(shared);
        tables = sharedTables.get();
    }
    // Restarts both noise generators from a seed.
    void seedNoise(uint32_t seed) noexcept { noise.seed(seed); }

private:
    friend struct brivane::UnitInternals;

    Settings settings;

    double sampleRate = 0;
    double oversampledRate = 0;
    double oversampledPeriod = 0;
    int32_t channels = 1;
    int32_t factor = 1;
    int32_t latency = 0;

    // Shared model tables; the plain pointer is what the audio path reads.
    std::shared_ptr<const Tables> sharedTables;
    const Tables* tables = &defaultTables();

    std::array<bool, 2> operatingPointDirty{true, true};
    bool prepared = false;
    bool circuitDirty = true;
    Circuit circuitCopy;
    std::array<Tolerance, 2> toleranceCopy;
    std::array<double, 2> zeroCopy{0.0, 0.0};
    std::array<double, 2> transformerFactorCopy{0.0, 0.0};

    // Derived per side: the split at which both tubes draw equal current, tube current scales
    // (ar1, ar2), grid offsets (g1, g2) and the winding scale of the core.
    std::array<double, 2> balancedSplit{0.5, 0.5};
    std::array<std::array<double, 2>, 2> tubeCurrentScales{};
    std::array<std::array<double, 2>, 2> gridOffsets{};
    std::array<double, 2> windingScale{0.0, 0.0};

    // Derived per unit: divider ratio r, cathode factor f = 2 C / T, winding asymmetry
    // (tau1, tau2) and the output normalisation.
    double dividerRatio = 0;
    double cathodeFactor = 0;
    std::array<double, 2> asymmetry{1.0, 1.0};
    double outputNorm = 0;

    // Filters per side: the input coupling and the side-chain amplifier's three high-passes.
    std::array<HighPass, 2> inputHighPass;
    std::array<HighPass, 2> sideChainHighPass1;
    std::array<HighPass, 2> sideChainHighPass2;
    std::array<HighPass, 2> sideChainHighPass3;

    // Tube stage per side.
    std::array<SplitCoefficients, 2> splitCoefficients;
    std::array<TubeState, 2> tubes;
    std::array<RestOffsets, 2> restOffsets;
    std::array<double, 2> gridCurrent{0.0, 0.0};

    TransformerCore core;
    ResonanceCoefficients resonanceDesign1, resonanceDesign2;
    ResonanceFilter resonance1, resonance2;

    // Smoothed controls (side A, side B), their targets and their ramp.
    Controls controls;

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

    // Lateral/vertical blend: encoder position now, decoder position delayed by the latency.
    LatVert::Ramp blend;
    NoiseSource noise;
    HumSource hum;

    // The half-band stages of both sides and the pending half-rate samples.
    Oversampler oversampler;

    // The stages of a circuit step.
    struct InputSection
    {
        std::array<double, 2> drive{0.0, 0.0}; // grid drive after the first resonance
        std::array<double, 2> bias{0.0, 0.0};  // grid bias
    };
    // Per side, the winding's companion terms (ac, ag) and the cathode capacitor's (ah).
    struct WindingTerms
    {
        std::array<double, 2> ac{0.0, 0.0}, ag{0.0, 0.0}, ah{0.0, 0.0};
    };
    InputSection inputSection(double inA, double inB, bool linked) noexcept;
    // laneSide 1 puts a one-channel unit's side in the solver's side-B lanes.
    WindingTerms tubePair(const InputSection& input, TubeSolve& solve, int laneSide) noexcept;
    std::array<double, 2> windingAndStateUpdate(const TubeSolve& solve, const WindingTerms& terms,
                                                int laneSide) noexcept;
    std::array<double, 2> stepAfterTubes(const TubeSolve& solve, const WindingTerms& terms, int laneSide,
                                         bool linked) noexcept;
    // One circuit step of two one-channel units with one tube solve; each unit's output.
    static std::array<double, 2> stepSideBySide(Unit& first, double inFirst, Unit& second,
                                                double inSecond) noexcept;

    // A run's encoded input, its circuit output (output gain applied) and each sample's decoder
    // position.
    struct Run
    {
        std::array<double, maxOversampledBlock> encodedA, encodedB, circuitA, circuitB;
        std::array<int32_t, maxOversampledBlock> delayed;
    };
    void encodeRun(const float* a, const float* b, int32_t length, Run& run) noexcept;
    void decodeRun(const Run& run, float* a, float* b, int32_t length) noexcept;
    std::array<double, 2> secondResonance(const std::array<double, 2>& winding) noexcept;
    void sideChainAmplifier(const std::array<double, 2>& o, std::array<double, 2>& out,
                            std::array<double, 2>& drives) noexcept;
    void runSideChain(const std::array<double, 2>& drives, bool linked) noexcept;

    // What a unit reads before it has tables of its own: the defaults, one set per process.
    static const Tables& defaultTables() noexcept;
    // The secant search for the split at which a side's tubes draw equal current.
    void findBalancedSplit(int side, double bias) noexcept;
    // Merges or splits the side chains when the linked state changes.
    void applyLinkTransition() noexcept;
    void applyTimingNetworks() noexcept;
};

} // namespace brivane::mu
