#pragma once

#include "engine/MuLimiter.h"
#include "plugin/DeferredTreePush.h"
#include "plugin/DryDelay.h"
#include "plugin/ParameterEntry.h"

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivane
{
namespace testing
{
struct ProcessorInternals;
}

// The plug-in's audio processor: sixteen host parameters mirrored in the "STOCK" tree, the
// limiter engine behind a latency-aligned dry path with a 10 ms bypass crossfade, and a saved
// state that restores the instance's seed along with its values.
class OmbrathanePlugin : public juce::AudioProcessor, public juce::ValueTree::Listener
{
public:
    OmbrathanePlugin();
    ~OmbrathanePlugin() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    // Copies the parameter values that differ from the tree into it; message thread only.
    void pushParametersToTree();

    int64_t getSeed() const noexcept { return seed.load(std::memory_order_relaxed); }

    // Members in this order on purpose: the engine outlives the tree and the table.
    MuLimiter limiter;
    juce::ValueTree stockTree;
    std::vector<ParameterEntry> parameterTable;

private:
    bool syncingTree = false;
    std::atomic<int64_t> seed{0};
    juce::AudioParameterBool* noiseParam = nullptr;

public:
    juce::AudioParameterBool* bypassParam = nullptr;

private:
    // The tests' window on the crossfade, which no host or editor needs to see.
    friend struct testing::ProcessorInternals;

    std::vector<DryDelay> dryDelays;
    juce::AudioBuffer<float> dryBuffer;
    float bypassMix = 0.0f;
    float bypassMixStep = 0.0f;

    juce::AudioParameterInt* linkParam = nullptr;
    juce::AudioParameterInt* mainsParam = nullptr;
    std::array<juce::AudioParameterInt*, 2> timeParams{};
    std::array<juce::AudioParameterFloat*, 2> inputParams{};
    std::array<juce::AudioParameterFloat*, 2> thresholdParams{};
    std::array<juce::AudioParameterFloat*, 2> outputParams{};
    std::array<juce::AudioParameterFloat*, 2> balanceParams{};
    std::array<juce::AudioParameterFloat*, 2> zeroParams{};

    // A state loaded on a host thread hands its tree push to the message thread, because the
    // editor writes and listens to the tree there. Hosts may destroy the processor on any thread,
    // even while that push runs: the destructor detaches it first.
    DeferredTreePush deferredTreePush{[this] { pushParametersToTree(); }};

    juce::AudioParameterFloat* addFloat(const juce::Identifier& id, const juce::String& name,
                                        juce::NormalisableRange<float> range, float defaultValue,
                                        std::function<juce::String(float)> toText,
                                        std::function<std::optional<float>(const juce::String&)> fromText);
    juce::AudioParameterInt* addChoice(const juce::Identifier& id, const juce::String& name, int maxIndex,
                                       std::function<juce::String(int)> toText,
                                       std::function<std::optional<int>(const juce::String&)> fromText,
                                       int defaultIndex);
    juce::AudioParameterBool* addBool(const juce::Identifier& id, const juce::String& name);
    void registerParameter(const juce::Identifier& id, std::unique_ptr<juce::RangedAudioParameter> parameter,
                           ParameterKind kind);

    void renderBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    MuLimiter::Parameters engineParameters() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrathanePlugin)
};
} // namespace brivane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
