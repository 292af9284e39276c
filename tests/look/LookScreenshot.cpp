#include "look/LookAndFeel.h"
#include "look/PixelChecks.h"
#include "look/RealWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
using brivane::testing::matchesReference;

constexpr float pi = juce::MathConstants<float>::pi;

// A rotary knob of the look's vocabulary, its properties set as the panels set them.
std::unique_ptr<juce::Slider> knob(std::initializer_list<std::pair<const char*, juce::var>> properties,
                                   double value, double minimum = 0.0)
{
    auto slider =
        std::make_unique<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider->setRotaryParameters(211.0f * pi / 180.0f, 509.0f * pi / 180.0f, true);
    slider->setRange(minimum, 1.0);
    slider->setValue(value, juce::dontSendNotification);
    for (const auto& [name, v] : properties)
        slider->getProperties().set(name, v);
    return slider;
}

std::unique_ptr<juce::TextButton>
button(const char* text, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    auto b = std::make_unique<juce::TextButton>(text);
    for (const auto& [name, v] : properties)
        b->getProperties().set(name, v);
    return b;
}

// A sheet of the look and feel's own controls: every knob variant at its ends and midway, the
// plain knob's value arcs, two knobs off the pixel grid beside their twins on it, buttons in
// every state and style, labels with tabular digits and several lines, combo boxes with an open
// menu, a text editor, a tooltip, linear sliders with ticks, resizer bars and a call-out box.
struct Sheet : juce::Component
{
    static constexpr int width = 640, height = 430;

    Sheet()
    {
        setBounds(0, 0, width, height);

        // Knobs: 44-unit squares in 50-unit cells, nine to a row.
        const std::vector<std::pair<const char*, juce::var>> variants[] = {
            {{"screw", true}},
            {{"aluminiumCap", "ffc0c4c8"}},
            {{"metalCap", true}},
            {{"tieredCap", true}},
            {{"tieredCap", true}, {"tieredMarker", true}},
            {{"pointerShape", 0}},
            {{"pointerShape", 1}},
            {{"pointerShape", 2}},
        };
        int cell = 0;
        const auto place = [&](std::unique_ptr<juce::Slider> k, juce::Component& parent, int x, int y)
        {
            k->setBounds(x, y, 44, 44);
            parent.addAndMakeVisible(*k);
            knobs.push_back(std::move(k));
        };
        const auto next = [&](std::unique_ptr<juce::Slider> k)
        {
            place(std::move(k), *this, 8 + 50 * (cell % 9), 8 + 50 * (cell / 9));
            ++cell;
        };
        for (const auto& properties : variants)
            for (const double value : {0.0, 0.5, 1.0})
            {
                auto k = knob({}, value);
                for (const auto& [name, v] : properties)
                    k->getProperties().set(name, v);
                next(std::move(k));
            }
        next(knob({}, 0.3));
        next(knob({{"valueArc", true}}, 0.7));
        next(knob({{"valueArc", true}}, -0.6, -1.0));
        auto disabled = knob({{"valueArc", true}}, 0.8);
        disabled->setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
        disabled->setEnabled(false);
        next(std::move(disabled));
        auto bright = knob({{"valueArc", true}, {"valueArcOrigin", 0.25}}, 0.9);
        bright->setColour(juce::Slider::thumbColourId, juce::Colour(0xffe8e0c8));
        bright->setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xff50c8a0));
        next(std::move(bright));

        // The same plain knob and metal cap on the pixel grid and a quarter and three quarters of a
        // unit off it: each offset must have cached images of its own.
        const int x = 8 + 50 * (cell % 9), y = 8 + 50 * (cell / 9);
        for (int i = 0; i < 3; ++i)
        {
            auto& holder = holders[(size_t)i];
            holder.setBounds(x + 100 * i, y, 94, 44);
            const float offset = 0.25f * (float)(i == 0 ? 0 : 2 * i - 1);
            holder.setTransform(juce::AffineTransform::translation(offset, offset));
            addAndMakeVisible(holder);
            place(knob({}, 0.3), holder, 0, 0);
            place(knob({{"metalCap", true}}, 0.6), holder, 50, 0);
        }

        // Buttons: off, on, over, down, disabled, then the styles and the one-line texts.
        int b = 0;
        const auto addButton = [&](std::unique_ptr<juce::TextButton> button, int w = 70, int h = 24)
        {
            button->setBounds(8 + 78 * (b % 8), 208 + 32 * (b / 8), w, h);
            addAndMakeVisible(*button);
            buttons.push_back(std::move(button));
            ++b;
        };
        addButton(button("Off"));
        auto on = button("On");
        on->setToggleState(true, juce::dontSendNotification);
        addButton(std::move(on));
        auto over = button("Over");
        over->setState(juce::Button::buttonOver);
        addButton(std::move(over));
        auto down = button("Down");
        down->setState(juce::Button::buttonDown);
        addButton(std::move(down));
        auto off = button("Disabled");
        off->setEnabled(false);
        addButton(std::move(off));
        auto hot = button("Hotspot", {{"hotspot", true}, {"hotspotColour", (juce::int64)0xffffd27a}});
        hot->setToggleState(true, juce::dontSendNotification);
        addButton(std::move(hot));
        auto warm = button(
            "Warm", {{"hotspotWarm", (juce::int64)0xffc06020}, {"hotspotColour", (juce::int64)0xffffe0a0}});
        warm->setToggleState(true, juce::dontSendNotification);
        addButton(std::move(warm));
        addButton(button("Ridge", {{"ridge", true}}));
        addButton(button("i", {{"iconPlate", true}}), 24, 24);
        addButton(button("A text wider", {{"formControl", true}}), 70, 24);
        auto wide = button("Toggled on, too wide", {{"formControl", true}});
        wide->setToggleState(true, juce::dontSendNotification);
        addButton(std::move(wide), 70, 24);
        auto fits = button("On, one line");
        fits->setToggleState(true, juce::dontSendNotification);
        addButton(std::move(fits), 70, 24);

        // Labels.
        plain.setBounds(8, 276, 150, 22);
        plain.setColour(juce::Label::backgroundColourId, juce::Colour(0xff30343a));
        digits.setBounds(166, 276, 150, 22);
        digitsTopLeft.setBounds(324, 276, 150, 22);
        digitsBottomRight.setBounds(482, 276, 150, 22);
        for (auto* l : {&digits, &digitsTopLeft, &digitsBottomRight})
            l->getProperties().set("tabularDigits", true);
        digits.setJustificationType(juce::Justification::centred);
        digitsTopLeft.setJustificationType(juce::Justification::topLeft);
        digitsBottomRight.setJustificationType(juce::Justification::bottomRight);
        lines.setBounds(8, 304, 150, 50);
        lines.setColour(juce::Label::backgroundColourId, juce::Colour(0xff30343a));
        for (auto* l : {&plain, &digits, &digitsTopLeft, &digitsBottomRight, &lines})
            addAndMakeVisible(*l);

        // Combo boxes, a text editor and the linear sliders.
        for (auto* box : {&combo, &disabledCombo, &formCombo})
        {
            box->addItem("Left / right", 1);
            box->addItem("Linked", 2);
            box->setSelectedId(2, juce::dontSendNotification);
            addAndMakeVisible(*box);
        }
        combo.setBounds(166, 306, 110, 22);
        disabledCombo.setBounds(166, 334, 110, 22);
        disabledCombo.setEnabled(false);
        formCombo.setBounds(284, 306, 130, 26);
        formCombo.getProperties().set("formControl", true);
        editor.setBounds(284, 338, 130, 24);
        editor.setText("Text 1.0 dB", false);
        addAndMakeVisible(editor);

        horizontal.setBounds(8, 372, 200, 24);
        horizontal.setRange(0.0, 10.0, 1.0);
        horizontal.setValue(4.0, juce::dontSendNotification);
        three.setSliderStyle(juce::Slider::ThreeValueHorizontal);
        three.setBounds(216, 372, 200, 24);
        three.setRange(0.0, 1.0);
        three.setMinAndMaxValues(0.2, 0.9, juce::dontSendNotification);
        three.setValue(0.5, juce::dontSendNotification);
        vertical.setSliderStyle(juce::Slider::LinearVertical);
        vertical.setBounds(424, 306, 24, 90);
        vertical.setRange(0.0, 4.0, 1.0);
        vertical.setValue(1.0, juce::dontSendNotification);
        for (auto* s : {&horizontal, &three, &vertical})
        {
            s->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            addAndMakeVisible(*s);
        }

        // A call-out box pointing at an area left of it.
        calloutContent.setSize(80, 24);
        callout =
            std::make_unique<juce::CallOutBox>(calloutContent, juce::Rectangle<int>(540, 110, 20, 10), this);
    }

    void paint(juce::Graphics& g) override
    {
        auto& look = dynamic_cast<brivane::LookAndFeel&>(getLookAndFeel());
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));

        // An open menu: a ticked item, a separator, the highlighted item (with a colour of its own,
        // which the highlight replaces), a highlighted ticked one, an inactive one with a shortcut.
        {
            juce::Graphics::ScopedSaveState state(g);
            const int w = 172, items[] = {24, 8, 24, 24, 24};
            int h = 6;
            for (const auto item : items)
                h += item;
            g.reduceClipRegion(460, 306, w, h);
            g.addTransform(juce::AffineTransform::translation(460.0f, 306.0f));
            look.drawPopupMenuBackgroundWithOptions(g, w, h, juce::PopupMenu::Options());
            const juce::Colour own(0xffff6b81);
            int y = 3;
            const auto item = [&](int itemHeight, bool separator, bool active, bool highlighted, bool ticked,
                                  const char* text, const char* shortcut, const juce::Colour* colour)
            {
                look.drawPopupMenuItem(g, {3, y, w - 6, itemHeight}, separator, active, highlighted, ticked,
                                       false, text, shortcut, nullptr, colour);
                y += itemHeight;
            };
            item(24, false, true, false, true, "Left / right", "", nullptr);
            item(8, true, true, false, false, "", "", nullptr);
            item(24, false, true, true, false, "Linked", "", &own);
            item(24, false, true, true, true, "Lateral / vertical", "", nullptr);
            item(24, false, false, false, true, "Inactive", "Ctrl+I", nullptr);
        }

        // A tooltip of two lines, and resizer bars at rest and under the mouse.
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(470, 8, 120, 40);
            g.addTransform(juce::AffineTransform::translation(470.0f, 8.0f));
            look.drawTooltip(g, "Threshold A\n5.0", 120, 40);
        }
        // The bars fill all they are given, as JUCE clips a resizer bar to itself; on a plate, so
        // that the one at rest shows.
        g.setColour(juce::Colour(0xff30343a));
        g.fillRect(470, 58, 40, 40);
        for (const bool over : {false, true})
        {
            juce::Graphics::ScopedSaveState state(g);
            const int x = over ? 494 : 480;
            g.reduceClipRegion(x, 58, 6, 40);
            g.addTransform(juce::AffineTransform::translation((float)x, 58.0f));
            look.drawStretchableLayoutResizerBar(g, 6, 40, true, over, false);
        }
    }

    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::array<juce::Component, 3> holders;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::Label plain{{}, "Threshold 5.0 dB"}, digits{{}, "-12.8 V 1.0 8.0"}, digitsTopLeft{{}, "10.0 dB"},
        digitsBottomRight{{}, "+3.5 dB"}, lines{{}, "A label whose text runs on over several lines"};
    juce::ComboBox combo, disabledCombo, formCombo;
    juce::TextEditor editor;
    juce::Slider horizontal, three, vertical;
    juce::Label calloutContent{{}, "Call-out"};
    std::unique_ptr<juce::CallOutBox> callout;
};

// Alert windows with each icon and with one, two and three buttons, side by side.
juce::Image alertSheet(brivane::LookAndFeel& look, float scale)
{
    struct Alert
    {
        juce::MessageBoxIconType icon;
        const char* title;
        const char* message;
        const char* buttons[3];
        int count;
    };
    const Alert alerts[] = {
        {juce::MessageBoxIconType::WarningIcon, "Title", "The file could not be read.", {"OK", "", ""}, 1},
        // A title alone: the text is lower than the icon, which stays whole with two buttons.
        {juce::MessageBoxIconType::InfoIcon, "Reset both channels?", "", {"Reset", "Cancel", ""}, 2},
        {juce::MessageBoxIconType::QuestionIcon,
         "Title",
         "Save the changes first?",
         {"Save", "Discard", "Cancel"},
         3},
        {juce::MessageBoxIconType::NoIcon, "Title", "No icon, two buttons.", {"Yes", "No", ""}, 2},
    };
    std::vector<std::unique_ptr<juce::AlertWindow>> windows;
    int width = 8, height = 0;
    for (const auto& a : alerts)
    {
        windows.emplace_back(look.createAlertWindow(a.title, a.message, a.buttons[0], a.buttons[1],
                                                    a.buttons[2], a.icon, a.count, nullptr));
        windows.back()->setLookAndFeel(&look);
        width += windows.back()->getWidth() + 8;
        height = std::max(height, windows.back()->getHeight() + 16);
    }

    juce::Image image(juce::Image::ARGB, juce::roundToInt((float)width * scale),
                      juce::roundToInt((float)height * scale), true);
    juce::Graphics g(image);
    g.fillAll(look.currentTheme->window);
    g.addTransform(juce::AffineTransform::scale(scale));
    int x = 8;
    for (auto& window : windows)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::translation((float)x, 8.0f));
        window->paintEntireComponent(g, false);
        x += window->getWidth() + 8;
        window->setLookAndFeel(nullptr);
    }
    return image;
}
} // namespace

// The look's controls at display scales 1 and 2, against their reference pictures. Alert windows
// always open on the desktop, so this needs the test command's display.
TEST(LookScreenshot, SheetOfControls)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "alert windows need a display";

    brivane::LookAndFeel look;
    Sheet sheet;
    sheet.setLookAndFeel(&look);
    for (const int scale : {1, 2})
    {
        SCOPED_TRACE(scale);
        // The sheet's transform gives its controls the pixel grid of a display of that scale.
        sheet.setTransform(juce::AffineTransform::scale((float)scale));
        juce::Image image(juce::Image::ARGB, Sheet::width * scale, Sheet::height * scale, true);
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale((float)scale));
            sheet.paintEntireComponent(g, false);
        }
        EXPECT_TRUE(matchesReference(image, "look/reference/controls-" + juce::String(scale) + ".png"));
        EXPECT_TRUE(matchesReference(alertSheet(look, (float)scale),
                                     "look/reference/alerts-" + juce::String(scale) + ".png"));
    }
    sheet.setLookAndFeel(nullptr);
}
