#pragma once

#include "plugin/PluginTestSupport.h"

#include <string>
#include <vector>

namespace brivane::testing
{
enum class NestEnd
{
    open,      // the text stops inside the innermost element
    allClosed, // every element has its end tag
    oneEndTag  // one end tag of the root's name follows the innermost element
};

// A state text whose root element holds `levels` nested elements of its own name. JUCE's XML
// reader recurses once per level: 200,000 levels overflow an 8 MB stack many times over, and a
// host's loading thread may have only 1 MB.
inline std::string deeplyNestedText(size_t levels, NestEnd ending)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORVELD ombraInputA=\"-8\">";
    text.reserve(text.size() + (levels + 1) * 17);
    for (size_t i = 0; i < levels; ++i)
        text += "<ORVELD>";
    if (ending == NestEnd::allClosed)
        for (size_t i = 0; i < levels; ++i)
            text += "</ORVELD>";
    if (ending != NestEnd::open)
        text += "</ORVELD>";
    return text;
}

// Every cut of a valid state block that loses some of its text, none of which may change
// anything: the block cut at each length from 9 bytes on, its length field still telling the
// whole text (the terminating zero alone is not needed); and its text cut at each length and
// wrapped again, as a host would wrap the text it kept.
inline std::vector<juce::MemoryBlock> cutsOf(const juce::MemoryBlock& valid)
{
    std::vector<juce::MemoryBlock> cuts;
    for (size_t size = 9; size + 1 < valid.getSize(); ++size)
        cuts.emplace_back(valid.getData(), size);
    const auto text = textOf(valid);
    for (size_t size = 0; size < text.size(); ++size)
        cuts.push_back(wrapText(text.substr(0, size)));
    return cuts;
}
} // namespace brivane::testing
