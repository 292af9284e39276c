#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace brivane
{
// Widths of texts on one line per font, so that button texts are not laid out on every repaint:
// at most `capacity` pairs, the oldest dropped first. Message thread only, no lock.
class TextWidthCache
{
public:
    using Measure = std::function<float(const juce::Font&, const juce::String&)>;

    static constexpr size_t capacity = 128;

    explicit TextWidthCache(Measure measureText = measure);

    float widthFor(const juce::Font& font, const juce::String& text);
    bool contains(const juce::Font& font, const juce::String& text) const;
    size_t size() const noexcept { return entries.size(); }

    static float measure(const juce::Font& font, const juce::String& text);

private:
    struct Entry
    {
        juce::Font font;
        juce::String text;
        float width;
    };

    Measure measureText;
    std::vector<Entry> entries;
};

// The process-wide cache that every look and feel's button text uses.
TextWidthCache& buttonTextWidths();
} // namespace brivane
