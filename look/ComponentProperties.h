#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace brivane
{
// Readers of the named component properties that choose drawing styles. A property that is
// absent or malformed reads as the default (false, transparent black, nothing), never as a fault.

bool propertyAsBool(const juce::NamedValueSet& properties, const juce::Identifier& name);

// The value as a 64-bit integer (a double truncated, as JUCE's var does), its low 32 bits as
// ARGB; a not-a-number, an out-of-range number or text that is not digits gives transparent black.
juce::Colour propertyAsColour(const juce::NamedValueSet& properties, const juce::Identifier& name);

// A finite number (integers, booleans and finite doubles; numeric text), else nothing.
std::optional<double> propertyAsFiniteNumber(const juce::NamedValueSet& properties,
                                             const juce::Identifier& name);

// The colour of an "aluminiumCap" text: six hexadecimal digits are an opaque RGB colour,
// eight are ARGB. A leading "#" or "0x" and other characters that are not hex digits are
// skipped. Any other count of digits (and any value that is not text) is no colour.
std::optional<juce::Colour> aluminiumCapColour(const juce::var& value);
} // namespace brivane
