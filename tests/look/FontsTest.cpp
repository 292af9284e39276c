#include "look/EmbeddedFonts.h"
#include "look/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
using brivane::face::Embedded;
using brivane::face::FallingBack;
namespace res = brivane::EmbeddedResources;

struct SlotFont
{
    Embedded::Slot slot;
    const char* data;
    int size;
};

const SlotFont slotFonts[] = {
    {Embedded::dejaVuSans, res::dejavusans_ttf, res::dejavusans_ttfSize},
    {Embedded::oxygenLight, res::oxygenlight_ttf, res::oxygenlight_ttfSize},
    {Embedded::oxygenRegular, res::oxygenregular_ttf, res::oxygenregular_ttfSize},
    {Embedded::oxygenBold, res::oxygenbold_ttf, res::oxygenbold_ttfSize},
    {Embedded::liberationSansRegular, res::liberationsansregular_ttf, res::liberationsansregular_ttfSize},
    {Embedded::liberationSansBold, res::liberationsansbold_ttf, res::liberationsansbold_ttfSize},
    {Embedded::liberationSerifBold, res::liberationserifbold_ttf, res::liberationserifbold_ttfSize},
    {Embedded::jostMedium, res::jostmedium_ttf, res::jostmedium_ttfSize},
    {Embedded::jostBold, res::jostbold_ttf, res::jostbold_ttfSize},
    {Embedded::michromaRegular, res::michromaregular_ttf, res::michromaregular_ttfSize},
    {Embedded::quicksandBold, res::quicksandbold_ttf, res::quicksandbold_ttfSize},
};

juce::Typeface::Ptr typefaceOf(const SlotFont& font)
{
    return juce::Typeface::createSystemTypefaceFor(font.data, (size_t)font.size);
}

juce::Font fontOf(juce::Typeface::Ptr typeface, float height = 24.0f)
{
    return juce::Font(juce::FontOptions(typeface).withHeight(height));
}

juce::GlyphArrangement arrange(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs;
}

juce::String outlineOf(const juce::Font& font, const juce::String& text)
{
    juce::Path path;
    arrange(font, text).createPath(path);
    return path.toString();
}

// Counts the runs that JUCE hands over for fallback.
class CountingFallingBack : public FallingBack
{
public:
    using FallingBack::FallingBack;

    juce::Typeface::Ptr createSystemFallback(const juce::String& text,
                                             const juce::String& language) const override
    {
        ++calls;
        lastText = text;
        return FallingBack::createSystemFallback(text, language);
    }

    mutable int calls = 0;
    mutable juce::String lastText;
};

class EmbeddedFonts : public testing::Test
{
protected:
    std::shared_ptr<Embedded> set = brivane::face::makeEmbedded();

    juce::ReferenceCountedObjectPtr<CountingFallingBack> counting(Embedded::Slot slot) const
    {
        return new CountingFallingBack(typefaceOf(slotFonts[slot]), set->slots[Embedded::dejaVuSans]);
    }
};
} // namespace

TEST_F(EmbeddedFonts, SlotsAreTheEmbeddedFontsUnderTheirOwnNames)
{
    for (const auto& font : slotFonts)
    {
        const auto& slot = set->slots[font.slot];
        ASSERT_NE(slot, nullptr) << font.slot;
        const auto direct = typefaceOf(font);
        EXPECT_EQ(slot->getName(), direct->getName()) << font.slot;
        EXPECT_EQ(slot->getStyle(), direct->getStyle()) << font.slot;

        auto* fallingBack = dynamic_cast<FallingBack*>(slot.get());
        EXPECT_EQ(fallingBack == nullptr, font.slot == Embedded::dejaVuSans) << font.slot;
        if (fallingBack != nullptr)
            EXPECT_EQ(fallingBack->getFallback(), set->slots[Embedded::dejaVuSans]);

        // Drawn text is the embedded font's own outline, not some installed font's.
        const juce::String text = "Ombrathane 670 AGC";
        const auto drawn = outlineOf(fontOf(slot), text);
        EXPECT_FALSE(drawn.isEmpty()) << font.slot;
        EXPECT_EQ(drawn, outlineOf(fontOf(direct), text)) << font.slot;
        if (font.slot != Embedded::dejaVuSans)
            EXPECT_NE(drawn, outlineOf(fontOf(set->slots[Embedded::dejaVuSans]), text)) << font.slot;
    }

    EXPECT_EQ(set->slots[Embedded::oxygenBold]->getName(), "Oxygen");
    EXPECT_EQ(set->slots[Embedded::oxygenBold]->getStyle(), "Bold");
}

TEST_F(EmbeddedFonts, FontDataThatDoesNotLoadLeavesTheSlotToDejaVuSans)
{
    const char notAFont[64] = "this is no TrueType font";
    const struct
    {
        const char* name;
        const void* data;
        size_t size;
    } cases[] = {
        {"not a font", notAFont, sizeof(notAFont)},
        {"no data", nullptr, 0},
        {"the table directory cut off", res::jostbold_ttf, 40},
        {"cut off after its directory", res::jostbold_ttf, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brivane::face::makeFallingBackTypeface(*set, c.data, c.size),
                  set->slots[Embedded::dejaVuSans])
            << c.name;
}

TEST_F(EmbeddedFonts, MissingCharactersAreDrawnInDejaVuSans)
{
    struct Case
    {
        Embedded::Slot slot;
        juce::juce_wchar missing;
    };
    // Characters these fonts lack and DejaVu Sans has.
    const Case cases[] = {
        {Embedded::oxygenRegular, 0x00b5},   // micro sign
        {Embedded::oxygenRegular, 0x2212},   // minus sign
        {Embedded::oxygenBold, 0x2192},      // rightwards arrow
        {Embedded::michromaRegular, 0x0416}, // Cyrillic Zhe
        {Embedded::quicksandBold, 0x2192},
    };
    const auto& dejaVu = set->slots[Embedded::dejaVuSans];

    for (const auto& c : cases)
    {
        const auto typeface = counting(c.slot);
        ASSERT_FALSE(typeface->getWrapped()->getNominalGlyphForCodepoint(c.missing).has_value());
        ASSERT_TRUE(dejaVu->getNominalGlyphForCodepoint(c.missing).has_value());

        const auto character = juce::String::charToString(c.missing);
        const auto glyphs = arrange(fontOf(typeface), "5" + character + "s");
        ASSERT_EQ(glyphs.getNumGlyphs(), 3);
        EXPECT_EQ(glyphs.getGlyph(1).getGlyphIndex(), (int)*dejaVu->getNominalGlyphForCodepoint(c.missing));
        EXPECT_EQ(typeface->calls, 1) << "one run, one question";
        EXPECT_EQ(typeface->lastText, character);

        EXPECT_EQ(outlineOf(fontOf(typeface), character), outlineOf(fontOf(dejaVu), character)) << c.slot;
    }
}

TEST_F(EmbeddedFonts, CoveredTextNeverAsksForFallback)
{
    const auto typeface = counting(Embedded::oxygenRegular);
    outlineOf(fontOf(typeface), "Threshold 5.0 dB, Time 1-6 (AGC)");
    EXPECT_EQ(typeface->calls, 0);
}

TEST_F(EmbeddedFonts, TextNeitherFontCoversGoesToTheSystemFallback)
{
    const auto typeface = counting(Embedded::oxygenRegular);
    const auto& dejaVu = set->slots[Embedded::dejaVuSans];
    const juce::String text = juce::String::charToString(0x4e2d) + juce::String::charToString(0x6587);
    ASSERT_FALSE(dejaVu->getNominalGlyphForCodepoint(0x4e2d).has_value());

    const auto chosen = typeface->createSystemFallback(text, {});
    EXPECT_NE(chosen, dejaVu);

    // A run with one character DejaVu Sans has goes to DejaVu Sans as a whole.
    EXPECT_EQ(typeface->createSystemFallback(text + juce::String::charToString(0x00b5), {}), dejaVu);
}

TEST(DigitWidths, EqualFontsAreMeasuredOnceAndTheOldestIsDroppedFirst)
{
    int measured = 0;
    brivane::face::DigitWidthCache cache(
        [&](const juce::Font& font)
        {
            ++measured;
            return font.getHeight();
        });
    const auto font = [](int i) { return juce::Font(juce::FontOptions(10.0f + (float)i)); };

    EXPECT_FLOAT_EQ(cache.widthFor(font(0)), 10.0f);
    EXPECT_FLOAT_EQ(cache.widthFor(font(0)), 10.0f);
    EXPECT_EQ(measured, 1);

    for (int i = 1; i <= 32; ++i)
        cache.widthFor(font(i));
    EXPECT_EQ(measured, 33);

    cache.widthFor(font(32));
    cache.widthFor(font(1));
    EXPECT_EQ(measured, 33) << "the newest 32 are still held";

    cache.widthFor(font(0));
    EXPECT_EQ(measured, 34) << "the first font was dropped when the 33rd came";
    cache.widthFor(font(1));
    EXPECT_EQ(measured, 35) << "and now the second";

    brivane::face::DigitWidthCache negative([](const juce::Font&) { return -3.0f; });
    EXPECT_EQ(negative.widthFor(font(0)), 0.0f);
}

TEST_F(EmbeddedFonts, TabularDigitWidthIsTheWidestDigit)
{
    const auto font = fontOf(set->slots[Embedded::oxygenRegular], 15.0f);
    float widest = 0.0f;
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
        widest = std::max(widest, juce::GlyphArrangement::getStringWidth(font, digit));

    EXPECT_GT(widest, 0.0f);
    EXPECT_FLOAT_EQ(brivane::face::tabularDigitWidth(font), widest);
    EXPECT_FLOAT_EQ(brivane::face::tabularDigitWidth(font), widest);
}
