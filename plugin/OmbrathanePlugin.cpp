/*
 * Sets up the processor: the constructor builds the sixteen parameters and the destructor takes
 * apart what could still call back. Each parameter passes through one of three add functions,
 * which wrap its text conversions, and then through registerParameter, which records it in the
 * table, hands it to JUCE and copies its default into the tree. The raw pointers that come back
 * are what the audio code reads for every block. The remaining overrides give the host fixed
 * answers, and the factory at the end creates the instance.
 */
#include "plugin/OmbrathanePlugin.h"

#include "editor/OmbrathaneEditor.h"
#include "plugin/FrameworkIds.h"
#include "plugin/ValueTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivane
{
namespace
{
// Goes into every ParameterID; Audio Unit hosts order parameters by it, so raising it for an
// existing parameter would move that parameter.
constexpr int versionHint = 1;
} // namespace

OmbrathanePlugin::OmbrathanePlugin()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // The tree must exist before the first add call, because registerParameter writes each default
    // into it.
    stockTree = juce::ValueTree(ids::STOCK);
    stockTree.addListener(this);

    // The order of the add calls is also the order of the table and of the host's parameter list:
    // six for A, six for B, then the four shared ones. Time Constant B, for example, gets index 6
    // + 2 = 8.
    for (size_t s = 0; s < 2; ++s)
    {
        const auto& side = ids::channelIds[s];
        const char* const letter = s == 0 ? "A" : "B";
        const auto named = [letter](const char* base) { return juce::String(base) + " " + letter; };

        // The range reads start, end, interval, skew: this one snaps to whole steps, while an
        // interval of 0, as for Threshold, leaves the value continuous.
        inputParams[s] = addFloat(side.input, named("Input Gain"), {-20.0f, 0.0f, 1.0f, 1.0f}, -4.0f,
                                  texts::inputGain, texts::inputGainFromText);
        thresholdParams[s] = addFloat(side.threshold, named("Threshold"), {0.0f, 10.0f, 0.0f, 1.0f}, 5.0f,
                                      texts::oneDecimal, texts::plainFromText);
        // Six positions, 0 to 5; engineParameters adds 1, so the default index 1 reaches the
        // engine as 2.
        timeParams[s] =
            addChoice(side.time, named("Time Constant"), 5, texts::position, texts::positionFromText, 1);
        outputParams[s] = addFloat(side.output, named("Output"), {-20.0f, 20.0f, 0.0f, 1.0f}, 0.0f,
                                   texts::output, texts::plainFromText);
        balanceParams[s] = addFloat(side.balance, named("Balance"), {-10.0f, 10.0f, 0.1f, 1.0f}, 0.0f,
                                    texts::oneDecimal, texts::plainFromText);
        zeroParams[s] = addFloat(side.zero, named("Zero"), {-12.8f, 6.2f, 0.1f, 1.0f}, 0.0f, texts::zero,
                                 texts::zeroFromText);
    }

    linkParam = addChoice(ids::ombraLink, "AGC", 2, texts::agc, texts::agcFromText, 1);
    mainsParam = addChoice(ids::ombraMains, "Mains", 2, texts::mains, texts::mainsFromText, 0);
    noiseParam = addBool(ids::ombraNoise, "Noise");
    bypassParam = addBool(ids::bypass, "Bypass");

    // A drawn 0 is replaced by 1, so a new instance never starts with seed 0.
    const auto drawn = juce::Random::getSystemRandom().nextInt64();
    seed.store(drawn != 0 ? drawn : 1, std::memory_order_relaxed);
}

OmbrathanePlugin::~OmbrathanePlugin()
{
    // Waits for a push that the message thread is running; none starts afterwards.
    deferredTreePush.detach();
    // Only after the detach, since a push still running could be writing to this tree.
    stockTree.removeListener(this);
}

//==============================================================================
juce::AudioParameterFloat*
OmbrathanePlugin::addFloat(const juce::Identifier& id, const juce::String& name,
                           juce::NormalisableRange<float> range, float defaultValue,
                           std::function<juce::String(float)> toText,
                           std::function<std::optional<float>(const juce::String&)> fromText)
{
    // The slot that registerParameter is about to fill. The text function keeps this index rather
    // than a pointer to the entry, because the vector moves its entries as it grows.
    const auto index = parameterTable.size();
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction([toText = std::move(toText)](float value, int)
                                                       { return toText(value); })
                          .withValueFromStringFunction(
                              [this, index, fromText = std::move(fromText)](const juce::String& text)
                              { return fromText(text).value_or((float)parameterTable[index].plainValue()); });

    auto parameter = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID(id.toString(), versionHint), name, range, defaultValue, attributes);
    // Taken before the move below empties the unique_ptr; the processor owns the parameter from
    // then on.
    auto* raw = parameter.get();
    registerParameter(id, std::move(parameter), ParameterKind::Float);
    return raw;
}

juce::AudioParameterInt*
OmbrathanePlugin::addChoice(const juce::Identifier& id, const juce::String& name, int maxIndex,
                            std::function<juce::String(int)> toText,
                            std::function<std::optional<int>(const juce::String&)> fromText, int defaultIndex)
{
    // Read before registration, as in addFloat, so that unreadable text falls back to this
    // parameter's present value.
    const auto index = parameterTable.size();
    auto attributes = juce::AudioParameterIntAttributes()
                          .withStringFromValueFunction([toText = std::move(toText)](int value, int)
                                                       { return toText(value); })
                          .withValueFromStringFunction(
                              [this, index, fromText = std::move(fromText)](const juce::String& text)
                              { return fromText(text).value_or((int)parameterTable[index].plainValue()); });

    // Both ends are included, so a maxIndex of 2 gives three positions.
    auto parameter = std::make_unique<juce::AudioParameterInt>(juce::ParameterID(id.toString(), versionHint),
                                                               name, 0, maxIndex, defaultIndex, attributes);
    auto* raw = parameter.get();
    registerParameter(id, std::move(parameter), ParameterKind::Choice);
    return raw;
}

juce::AudioParameterBool* OmbrathanePlugin::addBool(const juce::Identifier& id, const juce::String& name)
{
    // JUCE's own texts "On" and "Off"; typed text also reads as a number or leaves the switch.
    const auto index = parameterTable.size();
    auto attributes = juce::AudioParameterBoolAttributes().withValueFromStringFunction(
        [this, index](const juce::String& text)
        { return texts::switchFromText(text).value_or((bool)parameterTable[index].plainValue()); });

    auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID(id.toString(), versionHint),
                                                                name, false, attributes);
    auto* raw = parameter.get();
    registerParameter(id, std::move(parameter), ParameterKind::Bool);
    return raw;
}

void OmbrathanePlugin::registerParameter(const juce::Identifier& id,
                                         std::unique_ptr<juce::RangedAudioParameter> parameter,
                                         ParameterKind kind)
{
    // The entry goes in first: the pointer must be copied before release() gives it up, and back()
    // below relies on this entry being the last.
    parameterTable.push_back({id, parameter.get(), kind, false});
    addParameter(parameter.release());

    // setProperty calls this object's tree listener at once, so the flag marks the change as the
    // processor's own. The former value is put back, not plain false, so that an outer sync stays
    // marked.
    const auto wasSyncing = syncingTree;
    syncingTree = true;
    stockTree.setProperty(id, parameterTable.back().plainValue(), nullptr);
    syncingTree = wasSyncing;
}

//==============================================================================
const juce::String OmbrathanePlugin::getName() const
{
    return "Ombrathane 670";
}

// The dry path's buffers stay allocated until prepareToPlay sizes them again.
void OmbrathanePlugin::releaseResources() {}

double OmbrathanePlugin::getTailLengthSeconds() const
{
    // The engine's delay is reported as latency in prepareToPlay, not as a tail.
    return 0.0;
}

bool OmbrathanePlugin::acceptsMidi() const
{
    return false;
}

bool OmbrathanePlugin::producesMidi() const
{
    return false;
}

juce::AudioProcessorParameter* OmbrathanePlugin::getBypassParameter() const
{
    // Given this parameter, JUCE's wrappers switch bypass through it, and processBlock reads it
    // for each block and crossfades.
    return bypassParam;
}

juce::AudioProcessorEditor* OmbrathanePlugin::createEditor()
{
    return new OmbrathaneEditor(*this);
}

bool OmbrathanePlugin::hasEditor() const
{
    return true;
}

int OmbrathanePlugin::getNumPrograms()
{
    // One and not zero, because some hosts cope badly with a plug-in that has no programs.
    return 1;
}

int OmbrathanePlugin::getCurrentProgram()
{
    return 0;
}

void OmbrathanePlugin::setCurrentProgram(int) {}

const juce::String OmbrathanePlugin::getProgramName(int)
{
    return "Default";
}

void OmbrathanePlugin::changeProgramName(int, const juce::String&) {}
} // namespace brivane

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brivane::OmbrathanePlugin();
}
