#include "look/KnobProperties.h"

#include <cmath>

namespace brivane
{
std::optional<juce::Colour> aluminiumCapColour(const juce::var& value)
{
    if (!value.isString())
        return std::nullopt;

    auto text = value.toString().trim();
    if (text.startsWithIgnoreCase("0x"))
        text = text.substring(2);

    juce::uint32 argb = 0;
    int digits = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit < 0)
            continue;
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

std::optional<double> finiteNumber(const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble())
        number = static_cast<double>(value);
    else if (value.isString())
    {
        // JUCE's reader ignores the locale, unlike strtod.
        const auto text = value.toString().trim();
        auto p = text.getCharPointer();
        number = juce::CharacterFunctions::readDoubleValue(p);
        if (text.isEmpty() || !p.isEmpty())
            return std::nullopt;
    }
    else
        return std::nullopt;

    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}
} // namespace brivane
