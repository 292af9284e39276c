#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace brivane
{
// Reads a signed decimal 64-bit integer the way strtoll does in base 10 and the "C" locale:
// leading white space and one sign allowed, reading stops at the first non-digit, no digits
// give 0, values beyond the range saturate.
int64_t readSeedText(const juce::String& text) noexcept;
} // namespace brivane
