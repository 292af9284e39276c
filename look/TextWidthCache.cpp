/*
 * Finds a text's width by a linear search over font and text, and on a miss measures it and stores
 * the result.
 */
#include "look/TextWidthCache.h"

#include "look/SharedUntilShutdown.h"

#include <algorithm>

namespace brivane
{
TextWidthCache::TextWidthCache(Measure measure_) : measureText(std::move(measure_)) {}

float TextWidthCache::measure(const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth(font, text);
}

bool TextWidthCache::contains(const juce::Font& font, const juce::String& text) const
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& e) { return e.font == font && e.text == text; });
}

float TextWidthCache::widthFor(const juce::Font& font, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.font == font && e.text == text)
            return e.width;

    // Room is made before adding, so the list does not exceed capacity. A hit does not move its
    // entry, so age counts from insertion, not last use.
    if (entries.size() >= capacity)
        entries.erase(entries.begin());

    const auto width = measureText(font, text);
    entries.push_back({font, text, width});
    return width;
}

TextWidthCache& buttonTextWidths()
{
    return SharedUntilShutdown<TextWidthCache>::get();
}
} // namespace brivane
