#include "plugin/OmbrathanePlugin.h"

#include <cmath>

namespace brivane
{
void OmbrathanePlugin::pushParametersToTree()
{
    const auto wasSyncing = syncingTree;
    syncingTree = true;

    for (const auto& entry : parameterTable)
    {
        const auto fresh = entry.plainValue();
        const auto old = stockTree.getProperty(entry.id);

        // Equal within 1e-6 is left alone, so the panel's own doubles are not retyped each tick.
        if (!old.isVoid() && std::isfinite((float)(double)old) &&
            std::abs((double)fresh - (double)old) <= 1.0e-6)
            continue;

        stockTree.setProperty(entry.id, fresh, nullptr);
    }

    syncingTree = wasSyncing;
}

void OmbrathanePlugin::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (syncingTree || tree != stockTree)
        return;

    const auto entry = std::find_if(parameterTable.begin(), parameterTable.end(),
                                    [&property](const ParameterEntry& e) { return e.id == property; });
    if (entry == parameterTable.end())
        return;

    const auto value = (float)(double)stockTree.getProperty(property);
    if (!std::isfinite(value))
    {
        pushParametersToTree(); // puts the parameter's value back over the bad one
        return;
    }

    auto* parameter = entry->parameter;
    const auto normalised = parameter->convertTo0to1(value);
    if (juce::approximatelyEqual(normalised, parameter->getValue()))
        return; // the tree only echoes the parameter

    if (entry->inGesture)
    {
        parameter->setValueNotifyingHost(normalised);
        return;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();
}
} // namespace brivane
