/*
 * Parses a colour from text by gathering hex digits, and returns nothing unless exactly six or
 * eight turn up.
 */
#include "look/KnobProperties.h"

namespace brivane
{
std::optional<juce::Colour> aluminiumCapColour(const juce::var& value)
{
    if (!value.isString())
        return std::nullopt;

    auto text = value.toString().trim();
    // The prefix goes first because its "0" would count as a digit: "0x336699" would give seven
    // and be refused.
    if (text.startsWithIgnoreCase("0x"))
        text = text.substring(2);

    juce::uint32 argb = 0;
    int digits = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit < 0)
            continue;
        // Stops before a ninth digit shifts the top bits out.
        if (++digits > 8)
            return std::nullopt;
        argb = (argb << 4) | (juce::uint32)digit;
    }

    if (digits == 6)
        return juce::Colour(0xff000000u | argb);
    if (digits == 8)
        return juce::Colour(argb);
    return std::nullopt;
}

} // namespace brivane
