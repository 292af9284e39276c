#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace brivane
{
// Readers of the named component properties that choose drawing styles. A property that is
// absent or malformed reads as the default (false, transparent black, nothing), never as a fault.

bool propertyAsBool(const juce::NamedValueSet& properties, const juce::Identifier& name);

// The value as a 64-bit integer, its low 32 bits as ARGB; non-integral or out-of-range numbers
// and non-numbers give transparent black.
juce::Colour propertyAsColour(const juce::NamedValueSet& properties, const juce::Identifier& name);

// A finite number (integers, booleans and finite doubles; numeric text), else nothing.
std::optional<double> propertyAsFiniteNumber(const juce::NamedValueSet& properties,
                                             const juce::Identifier& name);
} // namespace brivane
