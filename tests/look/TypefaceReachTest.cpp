/*
 * Draws the same texts three times and compares the pixels, to show which typeface a component's
 * text really ends up in. The first drawing uses the plain look and feel, the second forces the
 * Oxygen faces, the third forces DejaVu Sans. The first must match the second exactly and differ
 * from the third, which proves that the comparison can tell typefaces apart. The form's bounds,
 * the menu row's offset in render and the areas in the test describe one layout and have to change
 * together.
 */
#include "look/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using brivane::face::Embedded;

// The same look and feel, except that every text font names its typeface outright.
class ExplicitFaces : public brivane::LookAndFeel
{
public:
    ExplicitFaces(Embedded::Slot regularSlot, Embedded::Slot boldSlot, Embedded::Slot lightSlot)
        : slot(regularSlot), bold(boldSlot), light(lightSlot)
    {
    }

    // Rebuilds the font on an embedded typeface picked by its style name; a style with neither
    // "Bold" nor "Light" gets the regular slot. Height, metrics kind and horizontal scale are
    // carried over, because a change in any of them could move or resize the glyphs and spoil the
    // exact pixel comparison.
    juce::Font explicitly(const juce::Font& f) const
    {
        const auto style = f.getTypefaceStyle();
        const auto chosen = style.contains("Bold") ? bold : style.contains("Light") ? light : slot;
        return juce::Font(juce::FontOptions(fonts->slots[chosen])
                              .withHeight(f.getHeight())
                              .withMetricsKind(f.getMetricsKind())
                              .withHorizontalScale(f.getHorizontalScale()));
    }

    // Button and menu fonts are asked of the look and feel, so they are swapped here. Labels carry
    // a font of their own, which render replaces instead.
    juce::Font getTextButtonFont(juce::TextButton& b, int h) override
    {
        return explicitly(brivane::LookAndFeel::getTextButtonFont(b, h));
    }
    juce::Font getPopupMenuFont() override { return explicitly(brivane::LookAndFeel::getPopupMenuFont()); }

    Embedded::Slot slot, bold, light;
};

struct Form : juce::Component
{
    // Stacks four texts in rows that do not overlap, so each can be compared on its own.
    Form()
    {
        setBounds(0, 0, 220, 120);
        label.setBounds(0, 0, 220, 28);
        button.setBounds(0, 30, 220, 30);
        boldLabel.setBounds(0, 60, 220, 28);
        boldLabel.setFont(juce::FontOptions(15.0f, juce::Font::bold));
        lightLabel.setBounds(0, 90, 220, 28);
        lightLabel.setFont(juce::FontOptions(juce::Font::getDefaultSansSerifFontName(), "Light", 15.0f));
        addAndMakeVisible(boldLabel);
        addAndMakeVisible(lightLabel);
        // Text only: the plate and outline would hide nothing but add pixels to compare.
        button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(label);
        addAndMakeVisible(button);
    }

    juce::Label label{{}, "Threshold 5.0 dB"};
    juce::TextButton button{"Lateral / Vertical"};
    juce::Label boldLabel{{}, "GAIN REDUCTION"};
    juce::Label lightLabel{{}, "Time constant 3"};
};

// A null faces leaves the labels' fonts as the form set them, which is the situation under test.
juce::Image render(juce::LookAndFeel& look, const ExplicitFaces* faces)
{
    Form form;
    // Set on the parent only; the labels and the button find it through their parent.
    form.setLookAndFeel(&look);
    if (faces != nullptr)
        for (auto* label : {&form.label, &form.boldLabel, &form.lightLabel})
            label->setFont(faces->explicitly(label->getFont()));

    // The form fills rows 0 to 119, and the menu item lies below it in rows 124 to 147.
    juce::Image image(juce::Image::ARGB, 220, 150, true);
    {
        // The context lives in its own block so that it is destroyed, and its drawing completed,
        // before the image is returned.
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        form.paintEntireComponent(g, false);
        g.setOrigin({0, 124});
        look.drawPopupMenuItem(g, {0, 0, 220, 24}, false, true, false, false, false, "Metering  GR", {},
                               nullptr, nullptr);
    }
    form.setLookAndFeel(nullptr);
    return image;
}

struct Difference
{
    int pixels = 0;
    // Counts the pixels of the first image that are not black, so that two blank areas cannot pass
    // as a match.
    int inkA = 0;
};

Difference compare(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    Difference d;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            d.pixels += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
            d.inkA += a.getPixelAt(x, y) != juce::Colours::black ? 1 : 0;
        }
    return d;
}
} // namespace

// A component that only has the look and feel set on it (or a parent) must still draw its
// text in the embedded faces, although JUCE asks the default look and feel for typefaces.
TEST(TypefaceReach, LabelButtonAndMenuItemDrawInOxygen)
{
    brivane::LookAndFeel look;
    ExplicitFaces oxygen(Embedded::oxygenRegular, Embedded::oxygenBold, Embedded::oxygenLight);
    const auto dejaVuSans = Embedded::dejaVuSans;
    ExplicitFaces dejaVu(dejaVuSans, dejaVuSans, dejaVuSans);

    const auto drawn = render(look, nullptr);
    const auto reference = render(oxygen, &oxygen);
    const auto other = render(dejaVu, &dejaVu);

    // The areas are listed in the order of the names below, not from top to bottom.
    const juce::Rectangle<int> areas[] = {
        {0, 0, 220, 28}, {0, 30, 220, 30}, {0, 124, 220, 24}, {0, 60, 220, 28}, {0, 90, 220, 28}};
    const char* names[] = {"label", "button", "menu item", "bold label", "light label"};
    for (int i = 0; i < 5; ++i)
    {
        const auto same = compare(drawn, reference, areas[i]);
        EXPECT_GT(same.inkA, 50) << names[i];
        EXPECT_EQ(same.pixels, 0) << names[i];
        EXPECT_GT(compare(drawn, other, areas[i]).pixels, 20) << names[i];
    }

    // Optional aid for looking at a failure: with the variable set, the three drawings are written
    // one above the other as a PNG, each 150 rows high.
    if (const char* file = std::getenv("OMBRA_TYPEFACE_RENDER"))
    {
        juce::Image sheet(juce::Image::ARGB, 220, 450, true);
        juce::Graphics g(sheet);
        g.drawImageAt(drawn, 0, 0);
        g.drawImageAt(reference, 0, 150);
        g.drawImageAt(other, 0, 300);
        juce::FileOutputStream out{juce::File(file)};
        // JUCE opens an existing file for appending, so the stream goes back to the start and cuts
        // off the old content first.
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(sheet, out);
    }
}
