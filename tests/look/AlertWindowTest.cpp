/*
 * Checks the alert windows that the look-and-feel builds, from their buttons through their key
 * handling to their pixels. Button properties are read from windows created directly, while the
 * key cases show real modal alerts over an owner window and pump the message loop until a result
 * arrives. The drawing tests paint into a transparent image and compare single pixels with the
 * current theme's colours. Every test is skipped where no window can be opened.
 */
#include "look/DesktopWindow.h"
#include "look/PixelChecks.h"
#include "look/RealWindow.h"

#include "look/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using brivane::LookAndFeel;
using brivane::testing::DesktopWindow;
using brivane::testing::pumpFor;
using brivane::testing::pumpUntil;

using brivane::testing::near;
using brivane::testing::savePng;

// The usual cancel shortcut on macOS; elsewhere JUCE maps the command modifier to Ctrl.
const juce::KeyPress commandPeriod('.', juce::ModifierKeys::commandModifier, 0);
} // namespace

// Return values, shortcuts and focus order of the buttons for every button count.
TEST(AlertWindow, ButtonsFollowTheCount)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    LookAndFeel look;
    // Counts below 1 give no buttons and counts above 3 give three. The last button returns 0 and
    // the ones before it count up from 1, so three buttons return 1, 2, 0.
    const struct
    {
        int requested;
        std::vector<int> returnValues;
    } cases[] = {{-1, {}}, {0, {}}, {1, {0}}, {2, {1, 0}}, {3, {1, 2, 0}}, {5, {1, 2, 0}}};

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::AlertWindow> alert(
            look.createAlertWindow("Reset", "Reset both channels?", "Reset", "Cancel", "Later",
                                   juce::MessageBoxIconType::QuestionIcon, c.requested, nullptr));
        ASSERT_NE(alert, nullptr);
        // Fatal on a mismatch, since the loop below indexes returnValues by the window's own
        // button count.
        ASSERT_EQ(alert->getNumButtons(), (int)c.returnValues.size()) << c.requested;

        for (int i = 0; i < alert->getNumButtons(); ++i)
        {
            auto* button = alert->getButton(i);
            const auto returnValue = c.returnValues[(size_t)i];
            // A lone button is default and cancel at once although it returns 0, so Return and
            // Escape both have to reach it. With more buttons the default is the one returning 1.
            const bool isDefault = c.returnValues.size() == 1 || returnValue == 1;
            const bool isCancel = returnValue == 0;
            const auto where = juce::String(c.requested) + " buttons, button " + juce::String(i);

            EXPECT_EQ(button->getButtonText(), juce::StringArray({"Reset", "Cancel", "Later"})[i]) << where;
            EXPECT_EQ(button->getCommandID(), returnValue) << where;
            // Lower numbers come first in JUCE's focus order, so the default button leads whatever
            // its position.
            EXPECT_EQ(button->getExplicitFocusOrder(), isDefault ? 1 : 2) << where;
            EXPECT_EQ(button->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)), isDefault)
                << where;
            EXPECT_EQ(button->isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)), isCancel)
                << where;
            EXPECT_EQ(button->isRegisteredForShortcut(commandPeriod), isCancel) << where;
            EXPECT_TRUE(brivane::isFormControl(*button)) << where;
            EXPECT_EQ(button->getHeight(), 28) << where;
        }
    }
}

// Keys pressed in a shown alert, with focus on one of its buttons.
TEST(AlertWindow, KeysOnFocusedButtons)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    // A marker for "no callback yet". It differs from the button results 0 to 2 and from the -1
    // used to close leftover alerts.
    constexpr int staysOpen = -100;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto command = juce::ModifierKeys::commandModifier;
    const juce::KeyPress space(juce::KeyPress::spaceKey), enter(juce::KeyPress::returnKey),
        escape(juce::KeyPress::escapeKey);

    // Return works only while the default button has the focus, even with a modifier held; on
    // another button it must do nothing. Space presses the focused button, but not together with
    // Shift. Escape and command-period cancel wherever the focus is.
    const struct
    {
        int buttons;
        int focused;
        juce::KeyPress key;
        int result;
    } cases[] = {
        {2, 0, enter, 1},
        {2, 0, juce::KeyPress(juce::KeyPress::returnKey, command, 0), 1},
        {2, 1, enter, staysOpen},
        {2, 1, juce::KeyPress(juce::KeyPress::returnKey, command, 0), staysOpen},
        {2, 1, juce::KeyPress(juce::KeyPress::returnKey, shift, 0), staysOpen},
        {2, 0, space, 1},
        {2, 1, space, 0},
        {2, 1, juce::KeyPress(juce::KeyPress::spaceKey, shift, 0), staysOpen},
        {2, 1, escape, 0},
        {2, 0, escape, 0},
        {2, 0, commandPeriod, 0},
        {3, 1, enter, staysOpen},
        {3, 1, space, 2},
        {3, 2, enter, staysOpen},
        {3, 0, enter, 1},
        {1, 0, enter, 0},
        {1, 0, escape, 0},
        {1, 0, space, 0},
    };

    LookAndFeel look;
    // The alert takes its look from the associated component, so the owner carries the look under
    // test. The look is declared first and so outlives the owner.
    DesktopWindow owner({200, 200, 300, 200}, &look);
    ASSERT_TRUE(owner.open());

    for (const auto& c : cases)
    {
        const auto where = juce::String(c.buttons) + " buttons, focus on " + juce::String(c.focused) + ", " +
                           c.key.getTextDescription();

        auto options = juce::MessageBoxOptions()
                           .withIconType(juce::MessageBoxIconType::WarningIcon)
                           .withTitle("Reset")
                           .withMessage("Reset both channels?")
                           .withAssociatedComponent(&owner);
        // Buttons are added until the count is reached, so a case with 2 gets "Reset" and "Cancel"
        // but not "Later". Each with... call returns a changed copy, which is why the result is
        // assigned back.
        for (const auto* text : {"Reset", "Cancel", "Later"})
            if (options.getNumButtons() < c.buttons)
                options = options.withButton(text);

        int result = staysOpen;
        // The callback writes to this round's local, so the alert has to be finished before the
        // round ends; the code after the key press sees to that.
        juce::AlertWindow::showAsync(options, [&result](int r) { result = r; });
        juce::AlertWindow* alert = nullptr;
        // The alert turns modal only while messages are pumped. A timeout leaves the pointer null,
        // which the next assertion reports.
        pumpUntil(
            [&]
            {
                return (alert = dynamic_cast<juce::AlertWindow*>(
                            juce::Component::getCurrentlyModalComponent())) != nullptr;
            });
        ASSERT_NE(alert, nullptr) << where;
        ASSERT_EQ(&alert->getLookAndFeel(), &look) << where;

        auto* button = alert->getButton(c.focused);
        // The window system hands over focus in its own time, so both the window and the button
        // ask again on each pass until the button itself, not a child of it, has the focus.
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                if (auto* peer = alert->getPeer(); peer != nullptr && !peer->isFocused())
                    peer->grabFocus();
                button->grabKeyboardFocus();
                return button->hasKeyboardFocus(false);
            }))
            << where;

        DesktopWindow::press(*alert, c.key);
        // A case that should stay open would use up the whole wait, so it gets a short one of 150;
        // the others return as soon as the result changes.
        pumpUntil([&] { return result != staysOpen; }, c.result == staysOpen ? 150 : 2000);
        EXPECT_EQ(result, c.result) << where;

        // Closes an alert that rightly stayed open and waits for its callback, so that none is
        // left to write to result after the round.
        if (result == staysOpen)
        {
            alert->exitModalState(-1);
            pumpUntil([&] { return result == -1; });
        }
        // A leftover modal alert would be picked up by the next round as its own.
        ASSERT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << where;
    }
}

// A warning alert: rounded outline, plate, a cut-out triangle in the warning colour and text
// beside the icon; an information alert: a disc in the hover colour.
TEST(AlertWindow, BoxIconAndText)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    LookAndFeel look;
    const auto& t = *look.currentTheme;

    for (const auto type : {juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon,
                            juce::MessageBoxIconType::NoIcon})
    {
        std::unique_ptr<juce::AlertWindow> alert(look.createAlertWindow(
            "Reset", "Both channels go back to their defaults.", "Reset", "Cancel", {}, type, 2, nullptr));
        // Creating the window through the look does not make the window paint with it, so it is
        // set explicitly.
        alert->setLookAndFeel(&look);
        const int w = alert->getWidth(), h = alert->getHeight();
        // The icon measures min(h - 2, 110) + 20 units, so only a height of at least 112 gives the
        // 130 used for the positions below.
        ASSERT_GT(h, 112) << "tall enough for the full icon";

        // Painted into a clear image: the window itself claims to be opaque.
        juce::Image picture(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(picture);
            alert->paintEntireComponent(g, false);
        }
        if (type == juce::MessageBoxIconType::WarningIcon)
            savePng(picture, "OMBRA_ALERT_PNG");

        // Row 0 is outline and row 1 already plate, which pins an outline one pixel thick.
        EXPECT_EQ(picture.getPixelAt(w / 2, 0), t.border);
        EXPECT_EQ(picture.getPixelAt(w / 2, 1), t.control);
        EXPECT_TRUE(near(picture.getPixelAt(0, h / 2), t.border));
        EXPECT_LT(picture.getPixelAt(w - 1, 0).getAlpha(), 10) << "corner 8";
        // The pixel's centre is 6.5 units from a radius 8 corner's centre on both axes, a distance
        // of 9.2, and so lies outside. With radius 4 it would be 2.5 on both axes, 3.5 in all, and
        // inside.
        EXPECT_LT(picture.getPixelAt(w - 2, 1).getAlpha(), 128) << "corner 8, not 4";
        EXPECT_EQ(picture.getPixelAt(w - 7, 6), t.control) << "the plate fills the corner inside the outline";

        // The icon square: 130 units from (-13, -13).
        const int s = 130, left = -13, top = -13;
        // The triangle is painted at alpha 0x66, or 40 percent, over the plate, so the expected
        // pixel is the blend and not the theme colour itself.
        const auto warning = t.control.overlaidWith(t.meterHigh.withAlpha((juce::uint8)0x66));
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            // These two points, (19, 109) and (84, 109), lie near the base on either side of the
            // middle; (10, 30) is level with the upper part, where the slanted side has already
            // moved inwards.
            EXPECT_TRUE(near(picture.getPixelAt(left + s / 4, top + s - 8), warning));
            EXPECT_TRUE(near(picture.getPixelAt(left + 3 * s / 4, top + s - 8), warning));
            EXPECT_EQ(picture.getPixelAt(10, top + s / 3), t.control) << "left of the triangle";

            // The "!" is cut out of the triangle down its middle.
            int cut = 0;
            // Walks column 52 from row 30 to row 106 and counts the rows where the plate shows
            // through. More than 20 of the 77 prove a cut-out without fixing its exact shape.
            for (int y = top + s / 3; y < top + s - 10; ++y)
                cut += near(picture.getPixelAt(left + s / 2, y), t.control) ? 1 : 0;
            EXPECT_GT(cut, 20);
        }
        else if (type == juce::MessageBoxIconType::InfoIcon)
        {
            // The disc is centred on (52, 52) with radius 65: (13, 52) is 39 units from the
            // centre, and (52, 114) is 62, just inside the lower rim.
            EXPECT_EQ(picture.getPixelAt(left + s / 5, top + s / 2), t.controlHover);
            EXPECT_EQ(picture.getPixelAt(left + s / 2, top + s - 3), t.controlHover);
        }
        else
        {
            EXPECT_EQ(picture.getPixelAt(left + s / 5, top + s / 2), t.control);
        }

        // The message starts 81 units in beside an icon, 1 unit in without one.
        int textLeft = w;
        // Finds the leftmost pixel close to the text colour, with a wide tolerance so that
        // smoothed glyph edges count. Starting from w makes a missing message fail the last check.
        for (int y = 30; y < h - 48; ++y)
            for (int x = 1; x < w - 1; ++x)
                if (near(picture.getPixelAt(x, y), t.text, 40))
                    textLeft = std::min(textLeft, x);
        if (type == juce::MessageBoxIconType::NoIcon)
            EXPECT_LT(textLeft, 81);
        else
            EXPECT_GE(textLeft, 81);
        EXPECT_LT(textLeft, w / 2);
    }
}

// The icon is 20 units larger than the box's height up to 110, yet no more than 50 units larger
// than the text area once a third button (or an extra component) crowds the box. JUCE's own layout
// always gives a text area nearly the box's height, so the limit shows only with a smaller one.
TEST(AlertWindow, IconKeepsToTheTextAreaOnlyBeyondTwoButtons)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    LookAndFeel look;
    const auto hover = look.currentTheme->controlHover;
    for (const int count : {1, 2, 3})
    {
        SCOPED_TRACE(count);
        std::unique_ptr<juce::AlertWindow> alert(
            look.createAlertWindow("Reset", "Both channels go back.", "Reset", "Keep", "Cancel",
                                   juce::MessageBoxIconType::InfoIcon, count, nullptr));
        alert->setLookAndFeel(&look);
        const int w = alert->getWidth(), h = alert->getHeight();
        // A text area only 20 units high, made up for this test, brings the limit down to 20 + 50
        // = 70, well below the full icon.
        const juce::Rectangle<int> textArea(10, 10, w - 20, 20);
        juce::TextLayout layout;
        layout.createLayout(juce::AttributedString("Both channels go back."), (float)textArea.getWidth());

        juce::Image picture(juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g(picture);
            // Called directly instead of painting the window, as this is the way to pass in a text
            // area of one's own.
            look.drawAlertBox(g, *alert, textArea, layout);
        }
        alert->setLookAndFeel(nullptr);

        // The disc spans (-s/10, -s/10, s, s): its right edge on row 20 gives its size s.
        int right = 0;
        for (int x = 0; x < w; ++x)
            if (near(picture.getPixelAt(x, 20), hover, 8))
                right = x;
        // In a box at least 112 high the full size is 130. One or two buttons keep it, while three
        // cut it to min(130, 70) = 70.
        const int full = std::min(h - 2, 110) + 20;
        const int s = count > 2 ? std::min(full, textArea.getHeight() + 50) : full;
        // The centre lies at -s/10 + s/2 = 0.4 s on both axes, and row 20 has its middle at 20.5.
        // For s = 130 the edge is 52 + sqrt(65² - 31.5²) = 108.9; for s = 70 it is 28 + sqrt(35² -
        // 7.5²) = 62.2. The two sizes are too far apart for the tolerance of 1.5 to confuse them.
        const float c = 0.4f * (float)s, r = 0.5f * (float)s;
        const float edge = c + std::sqrt(r * r - (c - 20.5f) * (c - 20.5f));
        EXPECT_NEAR((float)right, edge, 1.5f) << "icon of " << s << " units in a box " << h << " high";
    }
}
