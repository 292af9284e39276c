#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// What the host shows for each parameter, and the way back from a typed text to a plain value.
// Every parser accepts its own value text, with or without the unit, so a host that lets the
// user type the shown text gets the shown value back.
namespace brivane::texts
{
juce::String inputGain(float value);  // the attenuation: -4 dB shows "4"
juce::String oneDecimal(float value); // "5.0"
juce::String position(int index);     // index 0 shows "1"
juce::String output(float value);     // "+3.5 dB"
juce::String zero(float value);       // the bias offset in volts: 0 shows "-6.2 V"
juce::String agc(int index);          // "Left/Right", "Linked", "Lat/Vert"
juce::String mains(int index);        // "Off", "Hum 100 Hz", "Hum 120 Hz"

// Typed text back to a plain value; none for a text that holds neither a number nor a name, so
// that the parameter stays where it is.
std::optional<float> plainFromText(const juce::String& text); // threshold, output, balance
std::optional<float> inputGainFromText(const juce::String& text);
std::optional<int> positionFromText(const juce::String& text);
std::optional<float> zeroFromText(const juce::String& text);
std::optional<int> agcFromText(const juce::String& text);     // a name, any case, or the index
std::optional<int> mainsFromText(const juce::String& text);   // a name, the hum's Hz, or the index
std::optional<bool> switchFromText(const juce::String& text); // On/Off, Yes/No, True/False, a number
} // namespace brivane::texts
