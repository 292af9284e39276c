#include "EditorWindow.h"

#include <gtest/gtest.h>

using namespace brivane;
using namespace brivane::testing;

namespace
{
class PanelMouse : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(canOpenWindows()) << "needs a display (xvfb-run)"; }
};

struct DialCase
{
    const char* what;
    int channel; // 2: panel-wide
    OmbrathanePanel::Dial OmbrathanePanel::Channel::*dial;
    const juce::Identifier& property;
    double defaultValue; // as the controls' table gives it
    double away;         // a value the test sets first
};

const DialCase dials[] = {
    {"input A", 0, &OmbrathanePanel::Channel::input, ids::ombraInputA, -4.0, -15.0},
    {"threshold A", 0, &OmbrathanePanel::Channel::threshold, ids::ombraThresholdA, 5.0, 8.5},
    {"balance A", 0, &OmbrathanePanel::Channel::balance, ids::ombraBalA, 0.0, 3.5},
    {"zero A", 0, &OmbrathanePanel::Channel::zero, ids::ombraZeroA, 0.0, -4.0},
    {"input B", 1, &OmbrathanePanel::Channel::input, ids::ombraInputB, -4.0, -1.0},
    {"threshold B", 1, &OmbrathanePanel::Channel::threshold, ids::ombraThresholdB, 5.0, 0.5},
    {"balance B", 1, &OmbrathanePanel::Channel::balance, ids::ombraBalB, 0.0, -6.0},
    {"zero B", 1, &OmbrathanePanel::Channel::zero, ids::ombraZeroB, 0.0, 5.0},
};

// Double-click, or a click with alt held, returns a dial to its default: as one undo step and one
// host gesture. The stepped selectors have no default to return to.
TEST_F(PanelMouse, DoubleClickAndAltClickReturnADialToItsDefault)
{
    EditorWindow w;
    auto& plugin = w.e.plugin;
    auto& history = w.card().undoManager;
    for (const bool alt : {false, true})
        for (const auto& c : dials)
        {
            SCOPED_TRACE(std::string(c.what) + (alt ? ", alt-click" : ", double-click"));
            auto& knob = (w.panel().channels[(size_t)c.channel].*c.dial).knob;
            plugin.stockTree.setProperty(c.property, c.away, nullptr); // as host automation arrives
            ASSERT_NEAR(knob.getValue(), c.away, 1.0e-6);
            history.clearUndoHistory();
            HostLog host(plugin);

            if (alt)
                w.click(knob, juce::ModifierKeys::altModifier);
            else
                w.doubleClick(knob);

            // The zero screw's range starts at -12.8 in single precision; its steps land within 1e-6.
            EXPECT_NEAR(knob.getValue(), c.defaultValue, 1.0e-6);
            EXPECT_NEAR((double)plugin.stockTree[c.property], c.defaultValue, 1.0e-6);
            EXPECT_NEAR(plainOf(plugin, c.property), c.defaultValue, 1.0e-6);
            EXPECT_EQ(history.getUndoDescriptions().size(), 1);
            EXPECT_EQ(host.folded(),
                      (std::vector<std::string>{"begin " + c.property.toString().toStdString(),
                                                "change " + c.property.toString().toStdString(),
                                                "end " + c.property.toString().toStdString()}));
        }

    auto& time = w.panel().channels[0].timeConstant.knob;
    auto& agc = w.panel().agc.knob;
    plugin.stockTree.setProperty(ids::ombraTimeA, 4, nullptr);
    plugin.stockTree.setProperty(ids::ombraLink, 2, nullptr);
    for (auto* selector : {&time, &agc})
    {
        w.doubleClick(*selector);
        w.click(*selector, juce::ModifierKeys::altModifier);
    }
    EXPECT_EQ(time.getValue(), 4.0);
    EXPECT_EQ(agc.getValue(), 2.0);
}

// The mouse wheel turns no control of the panel.
TEST_F(PanelMouse, TheMouseWheelChangesNothing)
{
    EditorWindow w;
    auto& plugin = w.e.plugin;
    w.card().undoManager.clearUndoHistory();
    const auto tree = plugin.stockTree.createCopy();
    HostLog host(plugin);
    int wheeled = 0;
    for (auto* dial : w.panel().allDials)
    {
        if (!dial->knob.isShowing())
            continue;
        ++wheeled;
        const auto before = dial->knob.getValue();
        for (const float delta : {0.5f, 0.5f, -1.0f, -1.0f, 2.0f})
        {
            w.moveOver(dial->knob);
            w.wheel(dial->knob, delta);
        }
        EXPECT_EQ(dial->knob.getValue(), before) << dial->name << " " << dial->knob.getTooltip();
    }
    EXPECT_EQ(wheeled, 13); // both channels but their outputs, and the AGC selector
    EXPECT_TRUE(plugin.stockTree.isEquivalentTo(tree));
    EXPECT_FALSE(w.card().undoManager.canUndo());
    EXPECT_TRUE(host.events.empty());
}

bool showsPopUp(Knob& knob)
{
    auto* popUp = knob.getCurrentPopupDisplay();
    return popUp != nullptr && popUp->isOnDesktop() && popUp->isVisible();
}

// The value pop-up of a dial shows while the mouse rests on it and goes 2 s after the last move.
// Hovering is the real pointer's: the test moves it over the dials.
TEST_F(PanelMouse, ValuePopUpShowsOnHover)
{
    const juce::InterProcessLock::ScopedLockType pointerTurn(pointerTurns());
    EditorWindow w(EditorWindow::Frame::host, EditorWindow::underThePointer());
    auto& a = w.panel().channels[0];
    const auto pointerWas =
        juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const auto over = [&](Knob& knob)
    {
        movePointerTo(knob.getScreenBounds().getCentre());
        return pumpUntil([&] { return knob.isMouseOver(); }, 2000);
    };

    ASSERT_TRUE(over(a.input.knob)) << "the pointer did not reach the window";
    EXPECT_TRUE(pumpUntil([&] { return showsPopUp(a.input.knob); }, 1000)) << "no pop-up on hover";
    pumpFor(1000);
    EXPECT_TRUE(showsPopUp(a.input.knob)) << "gone before 2 s";
    EXPECT_TRUE(pumpUntil([&] { return !showsPopUp(a.input.knob); }, 5000)) << "stayed after the hover";

    ASSERT_TRUE(over(a.threshold.knob));
    EXPECT_TRUE(pumpUntil([&] { return showsPopUp(a.threshold.knob); }, 1000)) << "no pop-up on hover";

    ASSERT_TRUE(over(a.timeConstant.knob));
    pumpFor(300);
    EXPECT_FALSE(showsPopUp(a.threshold.knob)) << "stayed after the mouse left";
    EXPECT_FALSE(showsPopUp(a.timeConstant.knob)) << "a selector showed a value pop-up";

    movePointerTo(pointerWas);
    pumpFor(50);
}

// A dial shows its value pop-up while it is dragged, however long the drag rests; a selector
// shows none.
TEST_F(PanelMouse, ValuePopUpShowsWhileDragging)
{
    EditorWindow w;
    auto& a = w.panel().channels[0];
    w.press(a.threshold.knob);
    w.dragBy(10.0f);
    w.dragBy(30.0f);
    EXPECT_TRUE(showsPopUp(a.threshold.knob)) << "no pop-up while dragging";
    pumpFor(2500);
    w.dragBy(40.0f);
    EXPECT_TRUE(showsPopUp(a.threshold.knob)) << "the pop-up went during the drag";
    w.release();
    EXPECT_TRUE(pumpUntil([&] { return !showsPopUp(a.threshold.knob); }, 3000)) << "stayed after the drag";

    w.press(a.metering.knob);
    w.dragBy(30.0f);
    EXPECT_FALSE(showsPopUp(a.metering.knob)) << "a selector showed a value pop-up while dragged";
    w.release();
}
} // namespace
