/*
 * Gives the plugin tests access to a processor's parameters by identifier, in plain units, and a
 * way to load state as a host would. The parameter helpers go through parameterFor; the loading
 * helpers build a block with wrapText and pass it to setStateInformation, so even a seed is set by
 * loading a state.
 */
#pragma once

#include "plugin/FrameworkIds.h"
#include "plugin/OmbrathanePlugin.h"

#include <cstring>
#include <string>

namespace brivane::testing
{
// What the processor keeps to itself and the tests look at.
struct ProcessorInternals
{
    static float bypassMix(const OmbrathanePlugin& plugin) { return plugin.bypassMix; }
};

inline float bypassMixOf(const OmbrathanePlugin& plugin)
{
    return ProcessorInternals::bypassMix(plugin);
}

// Throws on an unknown identifier, so callers need no null check. The reference lasts only as long
// as the plugin.
inline juce::RangedAudioParameter& parameterFor(OmbrathanePlugin& plugin, const juce::Identifier& id)
{
    for (auto& entry : plugin.parameterTable)
        if (entry.id == id)
            return *entry.parameter;
    throw std::logic_error("no parameter " + id.toString().toStdString());
}

inline float plainOf(OmbrathanePlugin& plugin, const juce::Identifier& id)
{
    auto& p = parameterFor(plugin, id);
    return p.convertFrom0to1(p.getValue());
}

// The value passes through the normalised form and the range's snapping, so plainOf may return a
// slightly different float.
inline void setPlain(OmbrathanePlugin& plugin, const juce::Identifier& id, float value)
{
    auto& p = parameterFor(plugin, id);
    p.setValueNotifyingHost(p.convertTo0to1(value));
}

// A state block as the host stores it: magic, text length, text, terminating zero.
inline juce::MemoryBlock wrapText(const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    // The length leaves out the header and the final zero: 5 characters make a block of 4 + 4 + 5
    // + 1 = 14 bytes.
    out.writeInt((int)text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    return block;
}

// Undoes wrapText by dropping 8 header bytes and the final zero, so 14 bytes give 5 characters.
// The header is not checked; a block of 9 bytes or fewer gives an empty string.
inline std::string textOf(const juce::MemoryBlock& block)
{
    return block.getSize() > 9
               ? std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9)
               : std::string();
}

inline void loadState(OmbrathanePlugin& plugin, const juce::MemoryBlock& block)
{
    plugin.setStateInformation(block.getData(), (int)block.getSize());
}

// The attributes are inserted as they stand, so the caller must supply valid, escaped XML.
inline void loadXml(OmbrathanePlugin& plugin, const std::string& attributes, const char* tag = "ORVELD")
{
    loadState(plugin, wrapText(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + tag + " " +
                               attributes + "/>"));
}

inline void setSeed(OmbrathanePlugin& plugin, int64_t seed)
{
    loadXml(plugin, "seed=\"" + std::to_string(seed) + "\"");
}
} // namespace brivane::testing
