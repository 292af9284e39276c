/*
 * Reads loosely typed component properties into booleans, colours and numbers for the drawing
 * code. Each reader branches on the type the value actually holds and checks it before converting,
 * so absent or unusable values end in a fixed default. Colours given as numbers go through a
 * 64-bit integer, while cap colours are parsed from hexadecimal text.
 */
#include "look/ComponentProperties.h"

#include "look/Theme.h"

#include <cmath>

namespace brivane
{
namespace
{
// Booleans count as 0 or 1, and doubles lose their fraction, so -1.5 becomes -1.
std::optional<juce::int64> asInteger(const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (juce::int64)v;

    if (v.isDouble())
    {
        const auto d = (double)v;
        // Converting a NaN or an out-of-range double to an integer is undefined.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
            return std::nullopt;
        return (juce::int64)d;
    }

    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty() || !text.containsOnly("-+0123456789") || text.length() > 19)
            return std::nullopt;
        return text.getLargeIntValue();
    }

    return std::nullopt;
}
} // namespace

bool propertyAsBool(const juce::NamedValueSet& properties, const juce::Identifier& name)
{
    const auto* v = properties.getVarPointer(name);
    if (v == nullptr)
        return false;
    if (v->isDouble())
        return std::isfinite((double)*v) && (double)*v != 0.0;
    if (v->isInt() || v->isInt64() || v->isBool() || v->isString())
        return (bool)*v;
    return false;
}

juce::Colour propertyAsColour(const juce::NamedValueSet& properties, const juce::Identifier& name)
{
    const auto* v = properties.getVarPointer(name);
    if (v == nullptr)
        return {};

    // Keeping the low 32 bits makes signed and unsigned spellings agree: 4294901760 and -65536
    // both give 0xffff0000, opaque red.
    if (const auto value = asInteger(*v))
        return juce::Colour((juce::uint32)((juce::uint64)*value & 0xffffffffu));

    return {};
}

std::optional<double> propertyAsFiniteNumber(const juce::NamedValueSet& properties,
                                             const juce::Identifier& name)
{
    const auto* v = properties.getVarPointer(name);
    if (v == nullptr)
        return std::nullopt;

    if (v->isInt() || v->isInt64() || v->isBool())
        return (double)*v;

    if (v->isDouble())
        return std::isfinite((double)*v) ? std::optional<double>((double)*v) : std::nullopt;

    if (v->isString())
    {
        const auto text = v->toString().trim();
        // Unlike the integer reader, this accepts a point and an exponent, so "1e3" is 1000, while
        // words such as "inf" and "nan" are turned away.
        if (text.isEmpty() || !text.containsOnly("-+.eE0123456789"))
            return std::nullopt;
        const auto d = text.getDoubleValue();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }

    return std::nullopt;
}

std::optional<juce::Colour> aluminiumCapColour(const juce::var& value)
{
    if (!value.isString())
        return std::nullopt;

    auto text = value.toString().trim();
    // The prefix must go first because its 0 is itself a hex digit: "0xffcc00" would count as
    // seven digits and give no colour.
    if (text.startsWithIgnoreCase("0x"))
        text = text.substring(2);

    int digits = 0;
    const auto argb = readHexDigits(text, digits);
    if (!argb)
        return std::nullopt;
    // Six digits carry no alpha, so it is filled in: "ffcc00" becomes 0xffffcc00.
    if (digits == 6)
        return juce::Colour(0xff000000u | *argb);
    if (digits == 8)
        return juce::Colour(*argb);
    return std::nullopt;
}
} // namespace brivane
