/*
 * Checks the plugin's editor by calling its methods directly instead of waiting for a timer or a
 * host. The layout tests compare editor, content, card and panel with a 1000 x 577 design that a
 * transform scales to the window. The value tests follow a host parameter change into stockTree,
 * on opening and on a tick, and a tree edit or undo back out to the parameter. The tick and
 * reading tests follow meter data from the card to its listeners and from processBlock to the card
 * and panel. Where a test keeps an editor in its own unique_ptr, it calls editorBeingDeleted
 * before the pointer destroys it.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
TEST(EditorFrame, IsTheProcessorsEditorAtDesignSize)
{
    OpenEditor e;
    ASSERT_NE(e.editor, nullptr);
    EXPECT_TRUE(e.plugin.hasEditor());
    EXPECT_EQ(e.plugin.getActiveEditor(), e.editor.get());
    EXPECT_EQ(e.editor->getWidth(), 1000);
    EXPECT_EQ(e.editor->getHeight(), 577);
    EXPECT_TRUE(e.editor->isResizable());
    EXPECT_TRUE(e.editor->isTimerRunning());
    // 33 ms is about 30 ticks a second, in step with the 1/30 s that the first tick reports.
    EXPECT_EQ(e.editor->getTimerInterval(), 33);
    EXPECT_NE(dynamic_cast<brivane::LookAndFeel*>(&e.editor->getLookAndFeel()), nullptr);

    // The tooltips the controls carry need a window to show in.
    juce::TooltipWindow* tooltips = nullptr;
    for (auto* child : e.editor->getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*>(child))
            tooltips = t;
    ASSERT_NE(tooltips, nullptr);
    EXPECT_EQ(&tooltips->getLookAndFeel(), &e.editor->getLookAndFeel()); // drawn with the theme

    auto& card = e.card();
    // The card takes the design height less a strip of 26 units below it: 577 - 26 = 551.
    EXPECT_EQ(card.getBounds(), juce::Rectangle<int>(0, 0, 1000, 551));
    EXPECT_EQ(card.panel.getBounds(), juce::Rectangle<int>(4, 4, 640, 349));
    // The panel is laid out in its own units with a margin of 4 on each side, so 4 + 640 + 4 = 648
    // units must fill 1000. The same factor makes the height (4 + 349 + 4) * 1000 / 648 = 550.9,
    // which is the card's 551.
    EXPECT_EQ(card.panel.getTransform(), juce::AffineTransform::scale(1000.0f / 648.0f));
    EXPECT_TRUE(card.panel.fullLayout);
    // ValueTree equality means the same underlying data, not equal contents, so a panel working on
    // a copy would fail here.
    EXPECT_EQ(card.panel.tree, e.plugin.stockTree);
    EXPECT_TRUE(card.panel.registeredAsMeterListener);
}

// The host's frame resizes the editor; the editor shows no resizer of its own.
TEST(EditorFrame, HasNoCornerResizer)
{
    OpenEditor e;
    EXPECT_TRUE(e.editor->isResizable());
    EXPECT_EQ(e.editor->resizableCorner, nullptr);
    // A std::function rather than auto, because the lambda has to call itself by name to search
    // the whole component tree. The search also finds a resizable border, which the
    // resizableCorner member would not reveal.
    std::function<bool(juce::Component&)> holdsResizer = [&](juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*>(child) != nullptr ||
                dynamic_cast<juce::ResizableBorderComponent*>(child) != nullptr || holdsResizer(*child))
                return true;
        return false;
    };
    EXPECT_FALSE(holdsResizer(*e.editor));
    e.editor->setSize(1500, 866); // a resize by the host adds none either
    EXPECT_EQ(e.editor->resizableCorner, nullptr);
    EXPECT_FALSE(holdsResizer(*e.editor));
}

TEST(EditorFrame, AClosedEditorIsNoLongerTheProcessorsEditor)
{
    OmbrathanePlugin plugin;
    // Deleted without a call to editorBeingDeleted, so the processor's pointer has to be cleared
    // by the editor's destruction itself.
    delete plugin.createEditorAndMakeActive(); // a host that forgets to tell the processor
    EXPECT_EQ(plugin.getActiveEditor(), nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> again(plugin.createEditorAndMakeActive());
    EXPECT_NE(again, nullptr);
    // The unique_ptr still owns the editor here. It was declared after the plugin, so the editor
    // is destroyed first, while its processor still exists.
    plugin.editorBeingDeleted(again.get());
}

struct ResizeCase
{
    const char* name;
    bool throughConstrainer; // as hosts that honour the editor's limits and aspect do
    int width, height;
    // The size the editor settles on, which differs from the requested one when the aspect or the
    // limits correct it.
    int expectedWidth, expectedHeight;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ResizeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorResize : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(EditorResize, ScalesTheDesignToTheWidth)
{
    const auto& c = GetParam();
    OpenEditor e;
    auto& editor = *e.editor;
    // setBounds bypasses the constrainer, so there the editor has to correct its own height. At
    // width 1500 the ideal is 865.5, rounded to 866: heights 865 and 867 are one unit away and
    // stay, while 864 and 900 are replaced by 866.
    if (c.throughConstrainer)
        editor.setBoundsConstrained({0, 0, c.width, c.height});
    else
        editor.setBounds(0, 0, c.width, c.height);

    // Through the constrainer, 1500 x 866 becomes 1501 wide, as 866 * 1000 / 577 = 1500.87. For
    // 1200 x 577 the height gives way instead: 1200 * 0.577 = 692.4, so 692. A request of 600 x
    // 346 is first raised to the minimum width of 750, whose height is 432.75, so 433.
    EXPECT_EQ(editor.getWidth(), c.expectedWidth);
    EXPECT_EQ(editor.getHeight(), c.expectedHeight);
    // The height always fits the width within a unit.
    EXPECT_LE(std::abs(editor.getHeight() - editor.getWidth() * 577.0 / 1000.0), 1.5);

    // The content keeps its design bounds at each window size and only the transform changes, so
    // the layout inside it is never recomputed for a resize. The factor comes from the width
    // alone: 1500 gives 1.5.
    auto& content = editor.getContent();
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 1000, 577));
    EXPECT_EQ(content.getTransform(), juce::AffineTransform::scale((float)c.expectedWidth / 1000.0f));
    EXPECT_EQ(content.card.getBounds(), juce::Rectangle<int>(0, 0, 1000, 551));
    // The content covers the window's width exactly.
    EXPECT_EQ(editor.getLocalArea(&content, content.getLocalBounds()).getWidth(), c.expectedWidth);
}

// Expected sizes through the constrainer: the requested size is clamped to the limits, then
// the side that breaks the aspect most is set from the other, rounded to whole units.
INSTANTIATE_TEST_SUITE_P(Table, EditorResize,
                         ::testing::Values(ResizeCase{"Exact1500x866", false, 1500, 866, 1500, 866},
                                           ResizeCase{"TooHigh1500x900", false, 1500, 900, 1500, 866},
                                           ResizeCase{"OneOver1500x867", false, 1500, 867, 1500, 867},
                                           ResizeCase{"OneUnder1500x865", false, 1500, 865, 1500, 865},
                                           ResizeCase{"TwoUnder1500x864", false, 1500, 864, 1500, 866},
                                           ResizeCase{"Constrained1500x866", true, 1500, 866, 1501, 866},
                                           ResizeCase{"Constrained1500x900", true, 1500, 900, 1560, 900},
                                           ResizeCase{"Constrained1500x867", true, 1500, 867, 1503, 867},
                                           ResizeCase{"WiderOnly1200x577", true, 1200, 577, 1200, 692},
                                           ResizeCase{"BelowTheLimits600x346", true, 600, 346, 750, 433},
                                           ResizeCase{"AboveTheLimits5000x3000", true, 5000, 3000, 4000,
                                                      2308}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorFrame, ALowContentGivesTheCardNoHeight)
{
    OmbrathanePlugin plugin;
    OmbrathaneEditor::Content content(plugin);
    for (auto [height, cardHeight] :
         {std::pair{26, 0}, std::pair{20, 0}, std::pair{27, 1}, std::pair{577, 551}})
    {
        // The card gets the height less 26, but not below zero: 27 leaves 1, while 26 and 20 both
        // leave 0 rather than a negative height.
        content.setBounds(0, 0, 1000, height);
        EXPECT_EQ(content.card.getBounds(), juce::Rectangle<int>(0, 0, 1000, cardHeight)) << height;
    }
}

TEST(EditorFrame, OpeningAndTickingPushParameterValuesIntoTheTree)
{
    OmbrathanePlugin plugin;
    auto& threshold = parameterFor(plugin, ids::ombraThresholdA);
    threshold.setValueNotifyingHost(threshold.convertTo0to1(7.5f)); // as host automation does
    // With no editor open the host's change has not reached the tree. This makes sure that the
    // check after opening proves the push and not a value that was already there.
    ASSERT_FALSE(plugin.stockTree.getProperty(ids::ombraThresholdA).equals(7.5));

    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorAndMakeActive());
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::ombraThresholdA).equals(7.5));

    // A second parameter, changed after opening, so that its new value can reach the tree only
    // through the tick.
    auto& output = parameterFor(plugin, ids::ombraOutputB);
    output.setValueNotifyingHost(output.convertTo0to1(-3.0f));
    dynamic_cast<OmbrathaneEditor&>(*editor).timerCallback();
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::ombraOutputB).equals(-3.0));
    plugin.editorBeingDeleted(editor.get());
}

//==============================================================================
struct TickRecorder : face::Host::MeterListener
{
    void meterTick(double elapsedSeconds) override
    {
        // Recorded before onTick runs, so a tick still counts when the callback removes its own
        // listener.
        ticks.push_back(elapsedSeconds);
        if (onTick)
            onTick();
    }
    std::vector<double> ticks;
    std::function<void()> onTick;
};

TEST(EditorTick, FirstTickReportsAThirtiethThenTheMeasuredInterval)
{
    OpenEditor e;
    TickRecorder recorder;
    e.card().addMeterListener(&recorder);

    // The clock is read on both sides of each tick because the editor's own time stamps can't be
    // seen. The true interval lies between the inner gap, beforeSecond - afterFirst, and the outer
    // gap, after - before.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    e.editor->timerCallback();
    const auto afterFirst = juce::Time::getMillisecondCounterHiRes();
    // Well above the nominal 33 ms, so a tick that reported a fixed interval would fail the lower
    // bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(80)); // a stalled message thread
    const auto beforeSecond = juce::Time::getMillisecondCounterHiRes();
    e.editor->timerCallback();
    const auto after = juce::Time::getMillisecondCounterHiRes();

    ASSERT_EQ(recorder.ticks.size(), 2u);
    // No earlier tick exists to measure from, so the value is the constant itself and can be
    // compared exactly.
    EXPECT_EQ(recorder.ticks[0], 1.0 / 30.0);
    EXPECT_GE(recorder.ticks[1], (beforeSecond - afterFirst) / 1000.0);
    EXPECT_LE(recorder.ticks[1], (after - before) / 1000.0);
    // The card was given a raw pointer, and the recorder is destroyed before the editor because it
    // was declared later, so it has to be unregistered first.
    e.card().removeMeterListener(&recorder);
}

TEST(EditorTick, AListenerRemovedDuringAPassIsNotCalledInIt)
{
    OpenEditor e;
    auto& card = e.card();
    TickRecorder first, second, third;
    // Removes an entry at the current position and one still to come, in the middle of the pass. A
    // plain index loop would then skip second, and a loop over a copied list would still call
    // third.
    first.onTick = [&]
    {
        card.removeMeterListener(&first);
        card.removeMeterListener(&third);
    };
    card.addMeterListener(&first);
    card.addMeterListener(&second);
    card.addMeterListener(&third);
    card.addMeterListener(&second); // registered once only

    card.broadcastMeterTick(0.5);
    EXPECT_EQ(first.ticks.size(), 1u);
    EXPECT_EQ(second.ticks.size(), 1u); // the pass went on past the removal
    EXPECT_EQ(third.ticks.size(), 0u);

    card.broadcastMeterTick(0.25);
    EXPECT_EQ(first.ticks.size(), 1u);
    EXPECT_EQ(second.ticks, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(third.ticks.size(), 0u);
    card.removeMeterListener(&second);
}

TEST(EditorTick, ReadingsArePeaksSinceTheLastPoll)
{
    OpenEditor e;
    e.plugin.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    // The sine peaks at 0.8 and runs for about 512 * 0.07 / 6.28 = 5.7 cycles, so the block
    // contains full peaks. The channel offset of one radian makes left and right differ.
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, 0.8f * std::sin(0.07f * (float)i + (float)ch));
    juce::MidiBuffer midi;
    e.plugin.processBlock(buffer, midi);

    auto& card = e.card();
    const auto first = card.takeReadings();
    EXPECT_GT(first.inputLevelA, 0.1f);
    EXPECT_GT(first.outputLevelB, 0.0f);

    // Taking the readings also resets them, so with no block processed in between each one reads
    // zero, gain reduction included.
    const auto second = card.takeReadings();
    const float values[] = {second.gainReduction,  second.inputPeak,      second.outputLevel,
                            second.gainReductionA, second.gainReductionB, second.outputLevelA,
                            second.outputLevelB,   second.inputLevelA,    second.inputLevelB};
    for (auto v : values)
        EXPECT_EQ(v, 0.0f);

    // The panel polls the same cells through the function the card gave it.
    e.plugin.processBlock(buffer, midi);
    // The cells were emptied above, so another block has to run before this poll. Taking the
    // readings through the card first would leave the panel nothing to find.
    ASSERT_TRUE(card.panel.readingsSource);
    EXPECT_GT(card.panel.readingsSource().inputLevelA, 0.1f);
}

//==============================================================================
TEST(CardHost, OpensEachGestureOnceAndOnlyForItsOwnTree)
{
    OpenEditor e;
    ScopedEar ear(e.plugin);
    auto& card = e.card();
    const auto threshold = indexOf(e.plugin, ids::ombraThresholdA);

    // Same type as the plugin's tree but separate data, so the card must not open a gesture for it
    // even though the property name is known.
    juce::ValueTree other(ids::STOCK);
    EXPECT_FALSE(card.setGestureActive(other, ids::ombraThresholdA, true));
    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, "ombraNothing", true));
    EXPECT_TRUE(ear.begins.empty());

    // The result is false here just as it is for the refused calls, so the listener's counts and
    // inGesture are what show that a gesture opened, and that the repeated call did not open a
    // second.
    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, ids::ombraThresholdA, true));
    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, ids::ombraThresholdA, true));
    EXPECT_EQ(ear.begins[threshold], 1);
    EXPECT_TRUE(e.plugin.parameterTable[(size_t)threshold].inGesture);

    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, ids::ombraThresholdA, false));
    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, ids::ombraThresholdA, false));
    EXPECT_FALSE(card.setGestureActive(e.plugin.stockTree, ids::ombraInputB, false)); // never opened
    EXPECT_EQ(ear.ends[threshold], 1);
    // One entry in total shows that closing ombraInputB, which was never opened, sent the host no
    // end.
    EXPECT_EQ(ear.ends.size(), 1u);
    EXPECT_FALSE(e.plugin.parameterTable[(size_t)threshold].inGesture);
}

TEST(CardHost, TogglesBypassInOneGesture)
{
    OpenEditor e;
    juce::AudioProcessorParameter& bypass = *e.plugin.bypassParam;
    ScopedEar ear(e.plugin);
    // A value of 0.5 or more counts as on: 0.4 toggles to 1 and 0.5 toggles to 0. Setting the
    // start value opens no gesture, so the three begins and ends below are one per toggle.
    for (auto [from, to] : {std::pair{0.4f, 1.0f}, std::pair{0.5f, 0.0f}, std::pair{0.0f, 1.0f}})
    {
        bypass.setValue(from);
        e.card().toggleBypass();
        EXPECT_EQ(bypass.getValue(), to) << from;
    }
    EXPECT_EQ(ear.begins[bypass.getParameterIndex()], 3);
    EXPECT_EQ(ear.ends[bypass.getParameterIndex()], 3);
}

TEST(CardHost, TransactionsAndUndoGoThroughTheCardsManager)
{
    OpenEditor e;
    auto& card = e.card();
    ASSERT_EQ(card.getUndoManager(), &card.undoManager);
    card.beginTransaction("Ombrathane 670");
    // Passing the undo manager records the edit in the transaction just named. A null manager
    // would still change the tree but leave nothing to undo.
    e.plugin.stockTree.setProperty(ids::ombraBalA, 2.5, card.getUndoManager());
    EXPECT_EQ(card.undoManager.getUndoDescription(), "Ombrathane 670");
    EXPECT_EQ(plainOf(e.plugin, ids::ombraBalA), 2.5f);
    card.undoManager.undo();
    // Undo changes the tree, and the parameter has to follow it back, or host and panel would show
    // different values.
    EXPECT_EQ(plainOf(e.plugin, ids::ombraBalA), 0.0f);
}
} // namespace
