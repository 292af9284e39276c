#include "plugin/OmbrathanePlugin.h"

#include "plugin/SeedText.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace brivane
{
namespace
{
const juce::Identifier stateTag{"ORVELD"};
const juce::Identifier seedAttribute{"seed"};

// A numeric character reference that JUCE's XML reader can read: "&#" then 1 to 12 decimal or
// "x" and 1 to 8 hex digits, then ";". On a broken one the reader steps over the text's end.
bool numericReferenceIsComplete(const char* p, const char* end)
{
    p += 2; // "&#"
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    const auto* digits = p;
    while (p < end && (hex ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(uint8_t)*p) >= 0
                           : (*p >= '0' && *p <= '9')))
        ++p;
    const auto count = p - digits;
    return count > 0 && count <= (hex ? 8 : 12) && p < end && *p == ';';
}

// One of the five entities that XML itself defines, spelt as XML spells them.
bool predefinedEntityFollows(const char* p, const char* end)
{
    for (const std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
        if ((size_t)(end - p) >= name.size() && std::equal(name.begin(), name.end(), p))
            return true;
    return false;
}

// JUCE's XML reader is not safe on every damaged text: invalid UTF-8 throws its pointer out of
// step (a DOCTYPE then copies a string of negative length), a broken numeric reference reads
// beyond the end, and an unknown entity is parsed again as XML up to the next ";", where a
// reference that has lost its ";" does the same. A state text is UTF-8 and holds no other
// entities, so these blocks are unreadable. Checks the same text range that getXmlFromBinary
// decodes, up to its first zero.
bool textIsSafeToParse(const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // refused by the unwrapping itself
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*>(data) + 8;
    const auto size = juce::jmin(sizeInBytes - 8, length);
    if (!juce::CharPointer_UTF8::isValidString(text, size))
        return false;

    const auto* end = std::find(text, text + size, '\0');
    for (const auto* p = std::find(text, end, '&'); p != end; p = std::find(p + 1, end, '&'))
    {
        const bool numeric = p + 1 < end && p[1] == '#';
        if (numeric ? !numericReferenceIsComplete(p, end) : !predefinedEntityFollows(p, end))
            return false;
    }
    return true;
}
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
    if (data == nullptr || !textIsSafeToParse(data, sizeInBytes))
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
