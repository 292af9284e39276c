#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brivane::face
{
// The eleven typefaces made from the embedded fonts. Slot 0 (DejaVu Sans) is a plain
// typeface; every other slot falls back to it character by character.
struct Embedded
{
    enum Slot
    {
        dejaVuSans,
        oxygenLight,
        oxygenRegular,
        oxygenBold,
        liberationSansRegular,
        liberationSansBold,
        liberationSerifBold,
        jostMedium,
        jostBold,
        michromaRegular,
        quicksandBold,
        slotCount
    };

    // Destroyed last slot first, so slot 0 outlives every typeface that falls back to it.
    std::array<juce::Typeface::Ptr, slotCount> slots;
};

// A typeface of an embedded font that sends the characters it lacks to DejaVu Sans first
// and to the system's fallback only when DejaVu Sans lacks them too. Shaping, metrics and
// outlines are the wrapped font's own.
class FallingBack : public juce::Typeface
{
public:
    FallingBack(juce::Typeface::Ptr wrappedTypeface, juce::Typeface::Ptr fallbackTypeface);
    ~FallingBack() override;

    juce::Typeface::Ptr createSystemFallback(const juce::String& text,
                                             const juce::String& language) const override;
    juce::Typeface::Ptr
    cloneWithVariableSettings(juce::Span<const juce::FontVariableSetting> settings) const override;
    const Native* getNativeDetails() const override;

    const juce::Typeface::Ptr& getWrapped() const noexcept { return wrapped; }
    const juce::Typeface::Ptr& getFallback() const noexcept { return fallback; }

private:
    juce::Typeface::Ptr wrapped;
    juce::Typeface::Ptr fallback;
};

// A FallingBack over the font data, falling back to the set's slot 0 (which must be filled).
juce::Typeface::Ptr makeFallingBackTypeface(const Embedded& set, const void* data, size_t size);

// A new set of the eleven embedded typefaces.
std::shared_ptr<Embedded> makeEmbedded();

void deleteEmbedded(std::unique_ptr<Embedded>& set);

// Widest digit advance per font, for tabular figures: at most `capacity` fonts, the oldest
// dropped first. Message thread only.
class DigitWidthCache
{
public:
    using Measure = std::function<float(const juce::Font&)>;

    static constexpr size_t capacity = 32;

    explicit DigitWidthCache(Measure measureFont = measureDigits);

    float widthFor(const juce::Font& font);

    // The largest advance of "0" to "9", in the units of GlyphArrangement::getStringWidth.
    static float measureDigits(const juce::Font& font);

private:
    struct Entry
    {
        juce::Font font;
        float width;
    };

    Measure measure;
    std::vector<Entry> entries;
};

// The process-wide digit-width cache's answer for the font.
float tabularDigitWidth(const juce::Font& font);
} // namespace brivane::face
