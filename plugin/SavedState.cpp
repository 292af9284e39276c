#include "plugin/OmbrathanePlugin.h"

#include "plugin/SeedText.h"

#include <cmath>

namespace brivane
{
namespace
{
const juce::Identifier stateTag{"ORVELD"};
const juce::Identifier seedAttribute{"seed"};
} // namespace

void OmbrathanePlugin::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement state(stateTag);
    for (const auto& entry : parameterTable)
        state.setAttribute(entry.id, (double)entry.plainValue());
    state.setAttribute(seedAttribute, juce::String(seed.load(std::memory_order_relaxed)));

    destData.reset();
    copyXmlToBinary(state, destData);
}

void OmbrathanePlugin::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    const auto state = getXmlFromBinary(data, sizeInBytes);
    if (state == nullptr)
        return;

    // Any root tag is read, so states of earlier builds under another name still load.
    if (state->hasAttribute(seedAttribute))
        if (const auto loaded = readSeedText(state->getStringAttribute(seedAttribute)); loaded != 0)
            seed.store(loaded, std::memory_order_relaxed);

    for (const auto& entry : parameterTable)
    {
        if (!state->hasAttribute(entry.id))
            continue;

        const auto value = (float)state->getDoubleAttribute(entry.id);
        if (std::isfinite(value))
            entry.parameter->setValueNotifyingHost(entry.parameter->convertTo0to1(value));
    }

    // The editor writes and listens to the tree on the message thread only.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        pushParametersToTree();
    else
        deferredTreePush.request();
}
} // namespace brivane
