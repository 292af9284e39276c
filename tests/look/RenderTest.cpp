/*
 * Paints text and icons into one picture in memory with the built-in theme, the embedded fonts and
 * the icon paths, then counts the pixels that no longer have the window colour. Each text row and
 * icon is counted within its own rectangle of that picture, so the rectangles must not overlap.
 * The counts show that enough ink arrives, not that the shapes are right.
 */
#include "look/ColourMaths.h"
#include "look/EmbeddedFonts.h"
#include "look/IconPaths.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

namespace
{
using brivane::face::Embedded;

// Pixels of the area that differ from the background.
int inkIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int ink = 0;
    // The area must lie inside the image, since getPixelAt gives transparent black outside it and
    // that would count as ink.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += image.getPixelAt(x, y) != background ? 1 : 0;
    return ink;
}
} // namespace

// Draws text in three embedded faces (with fallback characters) and a row of icons in theme
// colours; set OMBRA_LOOK_RENDER to a file name to keep the picture.
TEST(Rendering, TextAndIconsReallyDraw)
{
    const auto set = brivane::face::makeEmbedded();
    const auto* theme = brivane::builtInTheme();
    const auto background = theme->window;

    juce::Image image(juce::Image::ARGB, 480, 200, true);
    juce::Graphics g(image);
    g.fillAll(background);

    const struct
    {
        Embedded::Slot slot;
        const char* text;
    } lines[] = {
        {Embedded::oxygenLight, "Ombrathane 670 \xc2\xb5s \xe2\x88\x92"
                                "6 dB"},
        {Embedded::oxygenRegular, "Threshold 5.0 \xe2\x86\x92 AGC"},
        {Embedded::oxygenBold, "\xd0\x96 Lateral / Vertical"},
    };
    g.setColour(theme->text);
    for (int i = 0; i < 3; ++i)
    {
        g.setFont(juce::Font(juce::FontOptions(set->slots[lines[i].slot]).withHeight(26.0f)));
        g.drawText(juce::String::fromUTF8(lines[i].text), 10, 10 + i * 40, 460, 36,
                   juce::Justification::centredLeft);
    }

    const char* icons[] = {"caret-down-bold.svg", "check.svg",   "gear.svg", "play.svg",
                           "x-bold.svg",          "waveform.svg"};
    const auto accent = brivane::toOklab(theme->accent.getARGB());
    for (int i = 0; i < 6; ++i)
    {
        // Icon 5 starts at 360 and ends at 408, inside the width of 480; the last text row ends at
        // 126, above the icons at 140.
        const auto area = juce::Rectangle<float>(10.0f + (float)i * 70.0f, 140.0f, 48.0f, 48.0f);
        g.setColour(brivane::oklabToColour(accent.L + 0.05f * (float)i, accent.a, accent.b, 1.0f));
        const auto& path = brivane::icons::iconPath(icons[i]);
        g.fillPath(path, juce::RectanglePlacement().getTransformToFit({0.0f, 0.0f, 256.0f, 256.0f}, area));
        EXPECT_GT(inkIn(image, area.toNearestInt(), background), 200) << icons[i];
    }

    // Each row has 460 * 36 = 16560 pixels, so about 6 % must be inked.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(inkIn(image, {10, 10 + i * 40, 460, 36}, background), 1000) << lines[i].text;

    if (const auto* target = std::getenv("OMBRA_LOOK_RENDER"))
    {
        juce::File file(target);
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
}
