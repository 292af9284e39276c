/*
 * Shows a real window with a slider at 0.5, moves the system pointer off and onto it, and compares
 * one pixel near the top of the thumb with a colour worked out from the theme. Three states are
 * checked in turn: pointer away, pointer over, and disabled with the pointer still over.
 */
#include "look/ColourMaths.h"
#include "look/LookAndFeel.h"
#include "look/MessagePump.h"
#include "look/RealWindow.h"

#include <gtest/gtest.h>

// The thumb lifts by 0.04 in lightness under the mouse, unless the slider is disabled.
TEST(SliderHover, ThumbLiftsUnderTheMouseOnlyWhenEnabled)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    // The pointer is shared by the whole desktop, so this lock, held until the test returns, keeps
    // other processes that take it from moving the mouse meanwhile.
    const juce::InterProcessLock::ScopedLockType pointerTurn(brivane::testing::pointerTurns());
    brivane::LookAndFeel look;
    const auto& theme = *look.currentTheme;
    juce::Component window;
    juce::Slider slider;
    window.setLookAndFeel(&look);
    window.setBounds(100, 100, 301, 60);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setBounds(0, 0, 301, 30);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5);
    window.addAndMakeVisible(slider);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    brivane::testing::pumpMessages();

    const auto lab = brivane::toOklab(theme.faderCap.getARGB());
    const auto topColour = [&](float lift)
    {
        // Row 10 has its centre at 10.5. A 14-high thumb centred in the 30-high slider starts at
        // 8, so the sample lies 2.5 / 14 of the way from highlight to shadow.
        return brivane::oklabToColour(lab.L + theme.bevel.capHighlight + lift, lab.a, lab.b, 1.0f)
            .interpolatedWith(brivane::oklabToColour(lab.L - theme.bevel.shadow + lift, lab.a, lab.b, 1.0f),
                              2.5f / 14.0f);
    };
    const auto thumbTop = [&]
    {
        juce::Image image(juce::Image::ARGB, 301, 30, true);
        juce::Graphics g(image);
        slider.paintEntireComponent(g, false);
        return image.getPixelAt(148, 10);
    };
    const auto closeTo = [](juce::Colour a, juce::Colour b)
    {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto pointerWas = mouse.getScreenPosition();
    mouse.setScreenPosition({250.0f, 150.0f}); // over the window, off the slider
    brivane::testing::pumpMessages();
    ASSERT_FALSE(slider.isMouseOverOrDragging());
    EXPECT_TRUE(closeTo(thumbTop(), topColour(0.0f)));

    // Screen y 115 is 15 below the window's top, the slider's middle; 150 was below its 30 rows.
    mouse.setScreenPosition({250.0f, 115.0f});
    // The move arrives as an asynchronous event, so wait up to 20 x 10 ms for it.
    for (int i = 0; i < 20 && !slider.isMouseOver(); ++i)
    {
        juce::Thread::sleep(10);
        brivane::testing::pumpMessages();
    }
    ASSERT_TRUE(slider.isMouseOverOrDragging());
    EXPECT_TRUE(closeTo(thumbTop(), topColour(0.04f))) << thumbTop().toString();

    slider.setEnabled(false);
    EXPECT_TRUE(closeTo(thumbTop(), topColour(0.0f))) << thumbTop().toString();

    window.removeFromDesktop();
    window.setLookAndFeel(nullptr);
    mouse.setScreenPosition(pointerWas);
}
