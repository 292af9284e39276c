/*
 * Parses in one forward pass, white space, sign, then digits, with the string's terminating zero
 * ending whichever loop reaches it.
 */
#include "plugin/SeedText.h"

#include <limits>

namespace brivane
{
int64_t readSeedText(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const auto isCSpace = [](juce::juce_wchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };

    while (isCSpace(*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulate towards the sign so that the lowest value is reachable without overflow.
    constexpr auto lowest = std::numeric_limits<int64_t>::min();
    constexpr auto highest = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (int64_t)(*p - '0');
        // Tested before multiplying, since signed overflow is undefined: at 922337203685477580 a
        // next digit 7 fits, but for 8 the limit is 922337203685477579, so the value clamps and
        // stays clamped through further digits.
        if (negative)
            value = value < (lowest + digit) / 10 ? lowest : value * 10 - digit;
        else
            value = value > (highest - digit) / 10 ? highest : value * 10 + digit;
    }
    return value;
}
} // namespace brivane
