#pragma once

#include <juce_core/juce_core.h>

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

float inputGainFromText(const juce::String& text);
int positionFromText(const juce::String& text);
float outputFromText(const juce::String& text);
float zeroFromText(const juce::String& text);
int agcFromText(const juce::String& text);
int mainsFromText(const juce::String& text);
} // namespace brivane::texts
