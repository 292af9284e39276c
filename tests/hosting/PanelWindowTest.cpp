/*
 * Shows the plug-in's editor in a real window and judges its meters by what reaches the X display.
 * Fixed readings go in through a callback, the JUCE message queue is pumped by hand so that the
 * editor can react, and the screen is grabbed three times: swung, settled and fully repainted. The
 * first two grabs must differ and the last two must agree.
 */
#include "ScreenGrab.h"
#include "editor/OmbrathaneEditor.h"
#include "plugin/OmbrathanePlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
using namespace brivane;

// Runs the message loop on the calling thread for about the given time. Passing true makes the
// dispatch return at once on an empty queue, and the short sleep then keeps the wait from
// spinning.
void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

class PanelWindow : public ::testing::Test
{
protected:
    // Runs before the first fixture object exists, so the atoms are defined before the gui member
    // starts JUCE.
    static void SetUpTestSuite() { brivane::testing::defineWindowManagerAtoms(); }
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// The meters repaint only the strip their needle sweeps: after a swing and a return, what the
// screen shows equals a full repaint of the editor, so no part of the needle is left behind.
TEST_F(PanelWindow, NeedleSwingsLeaveNoTrail)
{
    OmbrathanePlugin plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorAndMakeActive());
    auto& panel = dynamic_cast<OmbrathaneEditor&>(*editor).getContent().card.panel;
    juce::DocumentWindow window("panel", juce::Colours::black, 0);
    window.setUsingNativeTitleBar(true);
    // Non-owned, because the unique_ptr keeps the editor; true fits the window to the editor's
    // size.
    window.setContentNonOwned(editor.get(), true);
    window.setTopLeftPosition(10, 10);
    window.setVisible(true);
    pumpMessages(500);

    float reduction = 14.0f;
    // Captures by reference, so changing the local variable later is enough to move the needles.
    panel.readingsSource = [&reduction]
    {
        MuLimiter::Readings r{};
        r.gainReductionA = reduction;
        r.gainReductionB = 0.5f * reduction;
        return r;
    };
    pumpMessages(400);
    const auto swung = brivane::testing::grabScreen();
    ASSERT_TRUE(swung.isValid()) << "needs a display (xvfb-run)";
    reduction = 0.0f;
    pumpMessages(1200);
    // Must be grabbed before the repaint below, which would wipe out any trail.
    const auto settled = brivane::testing::grabScreen();
    editor->repaint();
    pumpMessages(300);
    const auto repainted = brivane::testing::grabScreen();

    const auto origin = editor->getScreenPosition();
    const float k = 1000.0f / 648.0f;
    int moved = 0, stale = 0;
    for (const auto* meter : {panel.channels[0].meter.get(), panel.channels[1].meter.get()})
    {
        // Maps the meter's bounds to pixels of the grab: shift by 4, scale by k, round, then add
        // the editor's screen position. A left edge of 100 gives 104 * 1.543 = 160.5, rounded to
        // 160 before the origin is added.
        const auto area =
            ((meter->getBounds().toFloat() + juce::Point<float>(4.0f, 4.0f)) * k).toNearestInt() + origin;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                moved += swung.getPixelAt(x, y) != settled.getPixelAt(x, y) ? 1 : 0;
                // Clipped and whole repaints may round an edge pixel differently by a step or two;
                // a needle left behind differs by far more.
                const auto a = settled.getPixelAt(x, y), b = repainted.getPixelAt(x, y);
                // Channel differences are summed: 4 + 4 + 4 = 12 still passes, 5 + 4 + 4 = 13
                // counts as stale.
                if (std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
                        std::abs(a.getBlue() - b.getBlue()) >
                    12)
                {
                    ++stale;
                    ADD_FAILURE() << "stale at " << x - origin.x << "," << y - origin.y << " " << a.toString()
                                  << " vs " << b.toString();
                }
            }
    }
    // Without this check, needles that never moved would pass the stale count trivially.
    EXPECT_GT(moved, 200) << "the needles did not swing";
    EXPECT_EQ(stale, 0) << "pixels of an earlier needle position stayed on the screen";

    // The window lets go of the editor first, then the processor is told, and only then is the
    // editor deleted.
    window.clearContentComponent();
    plugin.editorBeingDeleted(editor.get());
    editor.reset();
}
