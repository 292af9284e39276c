/*
 * Builds the set of embedded typefaces and measures digit widths for tabular figures. The DejaVu
 * Sans slot is made first, because the others hold it as their fallback or are replaced by it when
 * their data does not load. Font data is probed before JUCE sees it. Digit widths are a separate
 * matter: they pass through one shared cache, which label drawing reaches through
 * tabularDigitWidth.
 */
#include "look/EmbeddedFonts.h"

#include "look/EmbeddedResources.h"
#include "look/SharedUntilShutdown.h"

#if JUCE_LINUX || JUCE_BSD
#include <ft2build.h>
#include FT_FREETYPE_H
#else
#include <juce_graphics/fonts/harfbuzz/hb.h>
#endif

#include <algorithm>
#include <limits>

namespace brivane::face
{
namespace
{
// Whether JUCE can make a typeface of the data. Where JUCE loads fonts through FreeType the
// answer is FreeType's own; elsewhere, whether HarfBuzz finds glyphs in it.
bool fontDataLoads(const void* data, size_t size)
{
    // The upper limit guards the narrowing cast below, as HarfBuzz takes the length as an unsigned
    // int.
    if (data == nullptr || size == 0 || size > (size_t)std::numeric_limits<unsigned int>::max())
        return false;

#if JUCE_LINUX || JUCE_BSD
    // The probe uses a FreeType library of its own, and releases the face before the library that
    // owns it.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    const auto loads =
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), (FT_Long)size, 0, &face) == 0;
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return loads;
#else
    // Read-only mode makes HarfBuzz refer to the caller's bytes without copying, so they must stay
    // alive until the blob is destroyed below.
    auto* blob = hb_blob_create(static_cast<const char*>(data), (unsigned int)size, HB_MEMORY_MODE_READONLY,
                                nullptr, nullptr);
    auto* face = hb_face_create(blob, 0);
    // HarfBuzz returns an empty face rather than null for data it cannot read, so the glyph count
    // is what tells success from failure.
    const auto glyphs = hb_face_get_glyph_count(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs > 0;
#endif
}
} // namespace

// The base class is initialised first, so the name and style are read before the pointer is moved
// into the member. The wrapped typeface must not be null; the fallback may be, and is then passed
// over.
FallingBack::FallingBack(juce::Typeface::Ptr wrappedTypeface, juce::Typeface::Ptr fallbackTypeface)
    : juce::Typeface(wrappedTypeface->getName(), wrappedTypeface->getStyle()),
      wrapped(std::move(wrappedTypeface)), fallback(std::move(fallbackTypeface))
{
}

FallingBack::~FallingBack()
{
    fallback = nullptr;
    wrapped = nullptr;
}

juce::Typeface::Ptr FallingBack::createSystemFallback(const juce::String& text,
                                                      const juce::String& language) const
{
    // One covered character is enough: JUCE asks again for whatever is still missing.
    if (fallback != nullptr)
        for (const auto c : text)
            if (fallback->getNominalGlyphForCodepoint(c).has_value())
                return fallback;

    // Reached when there is no fallback or it covers none of the text's characters. A text with
    // just one covered character has already returned the fallback.
    return wrapped->createSystemFallback(text, language);
}

juce::Typeface::Ptr
FallingBack::cloneWithVariableSettings(juce::Span<const juce::FontVariableSetting> settings) const
{
    return wrapped->cloneWithVariableSettings(settings);
}

const juce::Typeface::Native* FallingBack::getNativeDetails() const
{
    return wrapped->getNativeDetails();
}

juce::Typeface::Ptr makeFallingBackTypeface(const Embedded& set, const void* data, size_t size)
{
    // Font data that does not load leaves the slot to DejaVu Sans alone. JUCE itself must not
    // be asked: it wraps a face that failed to load without looking and reads through null.
    if (!fontDataLoads(data, size))
        return set.slots[Embedded::dejaVuSans];

    auto typeface = juce::Typeface::createSystemTypefaceFor(data, size);
    if (typeface == nullptr)
        return set.slots[Embedded::dejaVuSans];
    // Every wrapper shares ownership of the same slot 0 typeface.
    return new FallingBack(std::move(typeface), set.slots[Embedded::dejaVuSans]);
}

std::shared_ptr<Embedded> makeEmbedded()
{
    namespace res = EmbeddedResources;

    struct Font
    {
        const char* data;
        int size;
    };
    // Slots 1 to 10, in slot order; slots 9 and 10 take the table's last two fonts reversed.
    const Font fonts[] = {
        {res::oxygenlight_ttf, res::oxygenlight_ttfSize},
        {res::oxygenregular_ttf, res::oxygenregular_ttfSize},
        {res::oxygenbold_ttf, res::oxygenbold_ttfSize},
        {res::liberationsansregular_ttf, res::liberationsansregular_ttfSize},
        {res::liberationsansbold_ttf, res::liberationsansbold_ttfSize},
        {res::liberationserifbold_ttf, res::liberationserifbold_ttfSize},
        {res::jostmedium_ttf, res::jostmedium_ttfSize},
        {res::jostbold_ttf, res::jostbold_ttfSize},
        {res::michromaregular_ttf, res::michromaregular_ttfSize},
        {res::quicksandbold_ttf, res::quicksandbold_ttfSize},
    };
    // Ties the table to the enum: ten fonts for eleven slots less slot 0. Adding a slot without a
    // font stops the build.
    static_assert(std::size(fonts) == Embedded::slotCount - 1);

    auto set = std::make_unique<Embedded>();
    // Must come before the loop, which copies this pointer into each wrapper.
    set->slots[Embedded::dejaVuSans] = juce::Typeface::createSystemTypefaceFor(
        res::dejavusans_ttf, static_cast<size_t>(res::dejavusans_ttfSize));

    // The offset of one skips slot 0, so fonts[0] fills slot 1 and fonts[9] fills slot 10.
    for (size_t i = 0; i < std::size(fonts); ++i)
        set->slots[i + 1] = makeFallingBackTypeface(*set, fonts[i].data, static_cast<size_t>(fonts[i].size));

    return std::shared_ptr<Embedded>(std::move(set));
}

// Takes the pointer by reference, so the caller's own pointer is null afterwards; an empty one is
// left as it is.
void deleteEmbedded(std::unique_ptr<Embedded>& set)
{
    set.reset();
}

DigitWidthCache::DigitWidthCache(Measure measureFont) : measure(std::move(measureFont)) {}

// A hit does not move its entry, so eviction follows the order of insertion, not of use. With 32
// fonts stored, a new one pushes out the first stored even if that was just read.
float DigitWidthCache::widthFor(const juce::Font& font)
{
    for (const auto& entry : entries)
        if (entry.font == font)
            return entry.width;

    // With 0 as the first argument, std::max gives 0 for a not-a-number as well as for a negative
    // width.
    const auto width = std::max(0.0f, measure(font));

    if (entries.size() >= capacity)
        entries.erase(entries.begin());

    entries.push_back({font, width});
    return width;
}

// Measures each digit alone, so kerning between digits plays no part. Taking the widest means no
// digit is wider than its cell.
float DigitWidthCache::measureDigits(const juce::Font& font)
{
    float widest = 0.0f;

    for (char digit = '0'; digit <= '9'; ++digit)
        widest =
            std::max(widest, juce::GlyphArrangement::getStringWidth(font, juce::String::charToString(digit)));

    return widest;
}

float tabularDigitWidth(const juce::Font& font)
{
    return SharedUntilShutdown<DigitWidthCache>::get().widthFor(font);
}
} // namespace brivane::face
