#include "look/TextWidthCache.h"

#include <juce_events/juce_events.h>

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

    if (entries.size() >= capacity)
        entries.erase(entries.begin());

    const auto width = measureText(font, text);
    entries.push_back({font, text, width});
    return width;
}

namespace
{
// Held until JUCE shuts down rather than to process exit: its fonts keep typefaces alive, which
// JUCE's leak detector would otherwise report.
class SharedTextWidths : public juce::DeletedAtShutdown
{
public:
    ~SharedTextWidths() override { clearSingletonInstance(); }

    TextWidthCache cache;

    JUCE_DECLARE_SINGLETON_INLINE(SharedTextWidths, false)
};
} // namespace

TextWidthCache& buttonTextWidths()
{
    return SharedTextWidths::getInstance()->cache;
}
} // namespace brivane
