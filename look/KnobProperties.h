#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace brivane
{
// The colour of an "aluminiumCap" text: six hexadecimal digits are an opaque RGB colour,
// eight are ARGB. A leading "#" or "0x" and other characters that are not hex digits are
// skipped. Any other count of digits (and any value that is not text) is no colour.
std::optional<juce::Colour> aluminiumCapColour(const juce::var& value);
} // namespace brivane
