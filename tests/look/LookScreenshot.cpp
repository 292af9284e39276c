#include "look/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// A sheet of plain JUCE controls drawn with the look and feel; set OMBRA_LOOK_SHEET to a PNG file
// name (and OMBRA_LOOK_SCALE for the scale) to look at it.
struct Sheet : juce::Component
{
    Sheet()
    {
        setBounds(0, 0, 420, 260);
        for (auto* c : std::initializer_list<juce::Component*>{&plain, &on, &warm, &ridge, &icon, &form, &off,
                                                               &label, &digits, &slider, &three, &vertical})
            addAndMakeVisible(c);
        plain.setBounds(10, 10, 90, 24);
        on.setBounds(110, 10, 90, 24);
        on.setToggleState(true, juce::dontSendNotification);
        on.getProperties().set("hotspot", true);
        on.getProperties().set("hotspotColour", (juce::int64)0xffffd27a);
        warm.setBounds(210, 10, 90, 24);
        warm.setToggleState(true, juce::dontSendNotification);
        warm.getProperties().set("hotspotWarm", (juce::int64)0xffc06020);
        warm.getProperties().set("hotspotColour", (juce::int64)0xffffe0a0);
        ridge.setBounds(310, 10, 90, 24);
        ridge.getProperties().set("ridge", true);
        icon.setBounds(10, 44, 40, 40);
        icon.getProperties().set("iconPlate", true);
        form.setBounds(60, 44, 140, 24);
        form.getProperties().set("formControl", true);
        off.setBounds(210, 44, 60, 24);
        off.setEnabled(false);
        label.setBounds(10, 94, 190, 24);
        label.setColour(juce::Label::backgroundColourId, juce::Colour(0xff30343a));
        digits.setBounds(210, 94, 190, 24);
        digits.getProperties().set("tabularDigits", true);
        digits.setJustificationType(juce::Justification::centred);
        slider.setBounds(10, 130, 390, 30);
        slider.setRange(0.0, 10.0, 1.0);
        slider.setValue(4.0);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        three.setSliderStyle(juce::Slider::ThreeValueHorizontal);
        three.setBounds(10, 170, 390, 30);
        three.setRange(0.0, 1.0);
        three.setMinAndMaxValues(0.2, 0.9, juce::dontSendNotification);
        three.setValue(0.5);
        three.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        vertical.setSliderStyle(juce::Slider::LinearVertical);
        vertical.setBounds(380, 44, 30, 80);
        vertical.setRange(0, 4, 1);
        vertical.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    }

    juce::TextButton plain{"Plain"}, on{"Hotspot"}, warm{"Warm"}, ridge{"Ridge"}, icon{"i"},
        form{"A form control text that is long"}, off{"Off"};
    juce::Label label{{}, "Threshold 5.0 dB"}, digits{{}, "-12.8 V 1.0 8.0"};
    juce::Slider slider, three, vertical;
};
} // namespace

TEST(LookScreenshot, SheetOfControls)
{
    const char* file = std::getenv("OMBRA_LOOK_SHEET");
    if (file == nullptr)
        GTEST_SKIP() << "set OMBRA_LOOK_SHEET to write the sheet";

    brivane::LookAndFeel look;
    Sheet sheet;
    sheet.setLookAndFeel(&look);
    const auto scale =
        std::getenv("OMBRA_LOOK_SCALE") != nullptr ? std::atof(std::getenv("OMBRA_LOOK_SCALE")) : 2.0;
    sheet.setTransform(juce::AffineTransform::scale((float)scale));

    juce::Image image(juce::Image::ARGB, (int)(sheet.getWidth() * scale), (int)(sheet.getHeight() * scale),
                      true);
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale((float)scale));
        sheet.paintEntireComponent(g, false);
    }
    juce::FileOutputStream out{juce::File(file)};
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
    sheet.setLookAndFeel(nullptr);
}
