#include "plugin/ValueTexts.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace brivane::texts
{
namespace
{
constexpr float zeroOffset = 6.2f;

// The leading number of a typed text; JUCE's reader ignores a trailing unit and the locale.
std::optional<double> leadingNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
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

float inputGainFromText(const juce::String& text)
{
    // The text shows the attenuation without its sign; a typed "-4" means the same as "4".
    if (const auto number = leadingNumber(text))
        return -std::abs((float)*number);
    return -4.0f;
}

int positionFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return (int)std::lround(std::clamp(*number, -1.0e6, 1.0e6)) - 1;
    return 1;
}

float outputFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return (float)*number;
    return 0.0f;
}

float zeroFromText(const juce::String& text)
{
    if (const auto number = leadingNumber(text))
        return (float)*number + zeroOffset;
    return 0.0f;
}

int agcFromText(const juce::String& text)
{
    const auto key = folded(text);
    if (key == "left/right" || key == "l/r" || key == "0")
        return 0;
    if (key == "lat/vert" || key == "2")
        return 2;
    return 1; // "Linked", and whatever else the text shows as Linked
}

int mainsFromText(const juce::String& text)
{
    const auto key = folded(text).replace("hum", {}).replace("hz", {});
    if (key == "100" || key == "1")
        return 1;
    if (key == "120" || key == "2")
        return 2;
    return 0; // "Off", and whatever else the text shows as Off
}
} // namespace brivane::texts
