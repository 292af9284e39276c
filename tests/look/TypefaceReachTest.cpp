#include "look/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using brivane::face::Embedded;

// The same look and feel, except that every text font names its typeface outright.
class ExplicitFaces : public brivane::LookAndFeel
{
public:
    explicit ExplicitFaces(Embedded::Slot regularSlot) : slot(regularSlot) {}

    juce::Font explicitly(const juce::Font& f) const
    {
        return juce::Font(juce::FontOptions(fonts->slots[slot])
                              .withHeight(f.getHeight())
                              .withMetricsKind(f.getMetricsKind())
                              .withHorizontalScale(f.getHorizontalScale()));
    }

    juce::Font getTextButtonFont(juce::TextButton& b, int h) override
    {
        return explicitly(brivane::LookAndFeel::getTextButtonFont(b, h));
    }
    juce::Font getPopupMenuFont() override { return explicitly(brivane::LookAndFeel::getPopupMenuFont()); }

    Embedded::Slot slot;
};

struct Form : juce::Component
{
    Form()
    {
        setBounds(0, 0, 220, 60);
        label.setBounds(0, 0, 220, 28);
        button.setBounds(0, 30, 220, 30);
        // Text only: the plate and outline would hide nothing but add pixels to compare.
        button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible(label);
        addAndMakeVisible(button);
    }

    juce::Label label{{}, "Threshold 5.0 dB"};
    juce::TextButton button{"Lateral / Vertical"};
};

juce::Image render(juce::LookAndFeel& look, const juce::Font* labelFont)
{
    Form form;
    form.setLookAndFeel(&look);
    if (labelFont != nullptr)
        form.label.setFont(*labelFont);

    juce::Image image(juce::Image::ARGB, 220, 90, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        form.paintEntireComponent(g, false);
        g.setOrigin({0, 64});
        look.drawPopupMenuItem(g, {0, 0, 220, 24}, false, true, false, false, false, "Metering  GR", {},
                               nullptr, nullptr);
    }
    form.setLookAndFeel(nullptr);
    return image;
}

struct Difference
{
    int pixels = 0;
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
    ExplicitFaces oxygen(Embedded::oxygenRegular);
    ExplicitFaces dejaVu(Embedded::dejaVuSans);

    const juce::Font labelFont = juce::Label().getFont();
    const auto oxygenLabel = oxygen.explicitly(labelFont);
    const auto dejaVuLabel = dejaVu.explicitly(labelFont);

    const auto drawn = render(look, nullptr);
    const auto reference = render(oxygen, &oxygenLabel);
    const auto other = render(dejaVu, &dejaVuLabel);

    const juce::Rectangle<int> areas[] = {{0, 0, 220, 28}, {0, 30, 220, 30}, {0, 64, 220, 24}};
    const char* names[] = {"label", "button", "menu item"};
    for (int i = 0; i < 3; ++i)
    {
        const auto same = compare(drawn, reference, areas[i]);
        EXPECT_GT(same.inkA, 50) << names[i];
        EXPECT_EQ(same.pixels, 0) << names[i];
        EXPECT_GT(compare(drawn, other, areas[i]).pixels, 20) << names[i];
    }

    if (const char* file = std::getenv("OMBRA_TYPEFACE_RENDER"))
    {
        juce::Image sheet(juce::Image::ARGB, 220, 270, true);
        juce::Graphics g(sheet);
        g.drawImageAt(drawn, 0, 0);
        g.drawImageAt(reference, 0, 90);
        g.drawImageAt(other, 0, 180);
        juce::FileOutputStream out{juce::File(file)};
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(sheet, out);
    }
}
