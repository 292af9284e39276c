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

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The characters of JUCE's XML names; a byte beyond ASCII is taken as part of one, because where
// JUCE reads a character that is no letter there, it refuses the whole text.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.' || (uint8_t)c >= 0x80;
}

bool startsWith(const char* p, const char* end, std::string_view s)
{
    return (size_t)(end - p) >= s.size() && std::equal(s.begin(), s.end(), p);
}

// Past the first `close` from p on; nullptr when there is none.
const char* past(const char* p, const char* end, std::string_view close)
{
    const auto* found = std::search(p, end, close.begin(), close.end());
    return found == end ? nullptr : found + close.size();
}

// Past what JUCE's reader steps over between the parts of a document: white space, comments and
// processing instructions, the XML header among them. nullptr stays nullptr, and one left open
// gives nullptr.
const char* skipIgnored(const char* p, const char* end)
{
    while (p != nullptr)
    {
        p = std::find_if_not(p, end, isSpace);
        if (startsWith(p, end, "<!--"))
            p = past(p + 4, end, "-->");
        else if (startsWith(p, end, "<?"))
            p = past(p + 2, end, "?>");
        else
            break;
    }
    return p;
}

// Past a document type declaration whose "<!DOCTYPE" ends at p, counting brackets as JUCE does.
const char* pastDoctype(const char* p, const char* end)
{
    for (int depth = 1; p != end; ++p)
        if (*p == '<')
            ++depth;
        else if (*p == '>' && --depth == 0)
            return p + 1;
    return nullptr;
}

bool onlySpaceFrom(const char* p, const char* end)
{
    return std::all_of(p, end, isSpace);
}

// Whether the content of an element named `tag`, from p on, is text, comments and character data
// only, closed by the element's end tag with only white space after it.
bool contentClosesWithoutChildren(const char* p, const char* end, std::string_view tag)
{
    while (p != nullptr)
    {
        p = std::find(p, end, '<');
        if (startsWith(p, end, "</"))
        {
            p += 2;
            if (!startsWith(p, end, tag))
                return false;
            p = std::find_if_not(p + tag.size(), end, isSpace);
            return p != end && *p == '>' && onlySpaceFrom(p + 1, end);
        }
        if (startsWith(p, end, "<!--"))
            p = past(p + 4, end, "-->");
        else if (startsWith(p, end, "<?"))
            p = past(p + 2, end, "?>");
        else if (startsWith(p, end, "<![CDATA["))
            p = past(p + 9, end, "]]>");
        else
            return false; // a child element, or the end of the text
    }
    return false;
}

// A state is one element without child elements. JUCE's reader recurses once per nesting level,
// so a deep nest overflows the stack, and it keeps the attributes of an element cut off before
// its end. So the text must hold one element, after what may come before it, closed by "/>" or
// by its end tag and followed by white space only. Walked here without recursion, token by token
// as JUCE's reader will take them.
bool holdsOneClosedElement(const char* p, const char* end)
{
    p = skipIgnored(p, end);
    if (p != nullptr && startsWith(p, end, "<!DOCTYPE"))
        p = skipIgnored(pastDoctype(p + 9, end), end);
    if (p == nullptr || p == end || *p != '<')
        return false;
    const auto* name = ++p;
    p = std::find_if_not(p, end, isNameChar);
    const std::string_view tag(name, (size_t)(p - name));
    if (tag.empty())
        return false;

    for (;;)
    {
        p = skipIgnored(p, end);
        if (p == nullptr || p == end)
            return false;
        if (*p == '>')
            return contentClosesWithoutChildren(p + 1, end, tag);
        if (startsWith(p, end, "/>"))
            return onlySpaceFrom(p + 2, end);

        const auto* attribute = p;
        p = std::find_if_not(p, end, isNameChar);
        if (p == attribute)
            return false;
        p = skipIgnored(p, end);
        if (p == nullptr || p == end || *p != '=')
            return false;
        p = skipIgnored(p + 1, end);
        if (p == nullptr || p == end || (*p != '"' && *p != '\''))
            return false;
        p = std::find(p + 1, end, *p);
        if (p == end)
            return false;
        ++p;
    }
}

// JUCE's XML reader is not safe on every damaged text: invalid UTF-8 throws its pointer out of
// step (a DOCTYPE then copies a string of negative length), a broken numeric reference reads
// beyond the end, and an unknown entity is parsed again as XML up to the next ";", where a
// reference that has lost its ";" does the same. A state text is UTF-8 and holds no other
// entities, so these blocks are unreadable, and so are those that are not one closed element.
// Checks the same text range that getXmlFromBinary decodes, up to its first zero.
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
    return holdsOneClosedElement(text, end);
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
