#include "plugin/ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace brivane::texts
{
namespace
{
constexpr float zeroOffset = 6.2f;

// The leading number of a typed text ("+3.5 dB", "2.0", "1e1"); JUCE's reader ignores a trailing
// unit and the locale. A text that does not begin with a number has none.
std::optional<double> leadingNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The nearest whole number, as an index to be clamped to a choice's range.
int nearestIndex(double value)
{
    return (int)std::lround(std::clamp(value, -1.0e6, 1.0e6));
}

juce::String folded(const juce::String& text)
{
    return text.removeCharacters(" \t\r\n").toLowerCase();
}
} // namespace

juce::String inputGain(float value)
{
    return juce::String(juce::roundToInt(-value));
}

juce::String oneDecimal(float value)
{
    return juce::String(value, 1);
}

juce::String position(int index)
{
    return juce::String(index + 1);
}

juce::String output(float value)
{
    return juce::String((double)value > 0.05 ? "+" : "") + juce::String(value, 1) + " dB";
}

juce::String zero(float value)
{
    return juce::String(value - zeroOffset, 1) + " V";
}

juce::String agc(int index)
{
    switch (index)
    {
        case 0:
            return "Left/Right";
        case 2:
            return "Lat/Vert";
        default:
            return "Linked";
    }
}

juce::String mains(int index)
{
    switch (index)
    {
        case 1:
            return "Hum 100 Hz";
        case 2:
            return "Hum 120 Hz";
        default:
            return "Off";
    }
}

std::optional<float> plainFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return (float)*number;
    return std::nullopt;
}

std::optional<float> inputGainFromText(const juce::String& text)
{
    // The text shows the attenuation without its sign; a typed "-4" means the same as "4".
    if (const auto number = leadingNumber(text))
        return -std::abs((float)*number);
    return std::nullopt;
}

std::optional<int> positionFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return nearestIndex(*number) - 1;
    return std::nullopt;
}

std::optional<float> zeroFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return (float)*number + zeroOffset;
    return std::nullopt;
}

std::optional<int> agcFromText(const juce::String& text)
{
    const auto key = folded(text);
    if (key == "left/right" || key == "l/r")
        return 0;
    if (key == "linked")
        return 1;
    if (key == "lat/vert")
        return 2;
    if (const auto number = leadingNumber(text))
        return nearestIndex(*number);
    return std::nullopt;
}

std::optional<int> mainsFromText(const juce::String& text)
{
    // "Hum 100 Hz", "hum 100", "100 Hz" and "100" all name the hum; other numbers are indices.
    const auto key = folded(text).replace("hum", {}).replace("hz", {});
    if (key == "off")
        return 0;
    if (const auto number = leadingNumber(key))
    {
        if (*number == 100.0)
            return 1;
        if (*number == 120.0)
            return 2;
        return nearestIndex(*number);
    }
    return std::nullopt;
}

std::optional<bool> switchFromText(const juce::String& text)
{
    const auto key = text.trim().toLowerCase();
    if (key == "on" || key == "yes" || key == "true")
        return true;
    if (key == "off" || key == "no" || key == "false")
        return false;
    if (const auto number = leadingNumber(text))
        return nearestIndex(*number) != 0;
    return std::nullopt;
}
} // namespace brivane::texts
