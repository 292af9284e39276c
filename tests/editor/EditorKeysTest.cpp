#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// The keys as the display delivers them: with Ctrl held the letter comes as its key code and a
// control character, with shift too as the capital.
const juce::KeyPress escape{juce::KeyPress::escapeKey};
const juce::KeyPress ctrlZ{'z', juce::ModifierKeys::ctrlModifier, 0x1a};
const juce::KeyPress ctrlShiftZ{'Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier,
                                0x1a};
const juce::KeyPress ctrlY{'y', juce::ModifierKeys::ctrlModifier, 0x19};

std::vector<std::string> gesture(const juce::Identifier& id)
{
    const auto name = id.toString().toStdString();
    return {"begin " + name, "change " + name, "end " + name};
}

} // namespace

namespace brivane::testing
{
void PrintTo(EditorWindow::Frame frame, std::ostream* os)
{
    *os << (frame == EditorWindow::Frame::host ? "in a host's window" : "as its own window");
}
} // namespace brivane::testing

namespace
{
class EditorKeys : public ::testing::TestWithParam<EditorWindow::Frame>
{
protected:
    void SetUp() override { ASSERT_TRUE(canOpenWindows()) << "needs a display (xvfb-run)"; }
};

// Escape while a knob is held puts the value and the host parameter back where the press found
// them, leaves no undo step and keeps the earlier ones; the release closes the drag's gesture.
TEST_P(EditorKeys, EscapeCancelsTheDragInProgress)
{
    EditorWindow w(GetParam());
    auto& plugin = w.e.plugin;
    auto& knob = w.panel().channels[0].threshold.knob;
    auto& history = w.card().undoManager;
    history.clearUndoHistory();

    w.turn(knob, 30.0f); // an earlier edit, which the cancel must keep
    const auto earlier = knob.getValue();
    ASSERT_NE(earlier, 5.0);
    ASSERT_FLOAT_EQ(plainOf(plugin, ids::ombraThresholdA), (float)earlier);
    const auto steps = history.getUndoDescriptions();
    ASSERT_EQ(steps.size(), 1);

    HostLog host(plugin);
    w.press(knob);
    for (float dx : {20.0f, 40.0f, 60.0f})
        w.dragBy(dx);
    ASSERT_GT(knob.getValue(), earlier);
    ASSERT_GT(plainOf(plugin, ids::ombraThresholdA), (float)earlier);

    EXPECT_TRUE(w.key(escape));
    EXPECT_EQ(knob.getValue(), earlier);
    EXPECT_FLOAT_EQ(plainOf(plugin, ids::ombraThresholdA), (float)earlier);
    EXPECT_EQ((double)plugin.stockTree[ids::ombraThresholdA], earlier);

    w.dragBy(90.0f); // the rest of the press moves nothing
    EXPECT_EQ(knob.getValue(), earlier);
    w.release();

    EXPECT_EQ(host.folded(), gesture(ids::ombraThresholdA)) << "one gesture, closed by the release";
    for (const auto& entry : plugin.parameterTable)
        EXPECT_FALSE(entry.inGesture) << entry.id.toString();
    EXPECT_EQ(history.getUndoDescriptions(), steps);
    EXPECT_FALSE(history.canRedo());

    EXPECT_TRUE(w.key(ctrlZ)); // the earlier edit is still the one to undo
    EXPECT_EQ(knob.getValue(), 5.0);
    EXPECT_FALSE(history.canUndo());
}

// Each undo and redo takes one panel edit back or forth, and the host hears it as one gesture of
// the parameter that the edit changed.
TEST_P(EditorKeys, UndoAndRedoStepThroughThePanelsEdits)
{
    EditorWindow w(GetParam());
    auto& plugin = w.e.plugin;
    auto& input = w.panel().channels[0].input.knob;
    auto& threshold = w.panel().channels[1].threshold.knob;
    w.card().undoManager.clearUndoHistory();

    w.turn(input, 40.0f);
    w.turn(threshold, -50.0f);
    const auto inputAfter = input.getValue(), thresholdAfter = threshold.getValue();
    ASSERT_NE(inputAfter, -4.0);
    ASSERT_NE(thresholdAfter, 5.0);

    const struct
    {
        const char* what;
        const juce::KeyPress& key;
        const juce::Identifier* changed; // none: nothing left to step through
        double input, threshold;
    } steps[] = {
        {"Ctrl+Z takes the threshold back", ctrlZ, &ids::ombraThresholdB, inputAfter, 5.0},
        {"Ctrl+Z takes the input back", ctrlZ, &ids::ombraInputA, -4.0, 5.0},
        {"Ctrl+Z with nothing left", ctrlZ, nullptr, -4.0, 5.0},
        {"Ctrl+Shift+Z redoes the input", ctrlShiftZ, &ids::ombraInputA, inputAfter, 5.0},
        {"Ctrl+Y redoes the threshold", ctrlY, &ids::ombraThresholdB, inputAfter, thresholdAfter},
        {"Ctrl+Y with nothing left", ctrlY, nullptr, inputAfter, thresholdAfter},
        {"Ctrl+Z again", ctrlZ, &ids::ombraThresholdB, inputAfter, 5.0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        HostLog host(plugin);
        EXPECT_TRUE(w.key(step.key));
        EXPECT_EQ(host.events.size(), step.changed != nullptr ? 3u : 0u);
        EXPECT_EQ(host.events, step.changed != nullptr ? gesture(*step.changed) : std::vector<std::string>{});
        EXPECT_EQ(input.getValue(), step.input);
        EXPECT_EQ(threshold.getValue(), step.threshold);
        EXPECT_FLOAT_EQ(plainOf(plugin, ids::ombraInputA), (float)step.input);
        EXPECT_FLOAT_EQ(plainOf(plugin, ids::ombraThresholdB), (float)step.threshold);
    }
}

// While a knob is held, the undo keys leave the history alone: the drag is still writing its step.
TEST_P(EditorKeys, UndoWaitsForTheKnobsRelease)
{
    EditorWindow w(GetParam());
    auto& knob = w.panel().channels[0].input.knob;
    w.card().undoManager.clearUndoHistory();
    w.turn(knob, 30.0f);
    const auto first = knob.getValue();

    w.press(knob);
    w.dragBy(30.0f);
    const auto held = knob.getValue();
    ASSERT_NE(held, first);
    for (const auto& key : {ctrlZ, ctrlShiftZ, ctrlY})
    {
        EXPECT_TRUE(w.key(key));
        EXPECT_EQ(knob.getValue(), held);
        EXPECT_FLOAT_EQ(plainOf(w.e.plugin, ids::ombraInputA), (float)held);
    }
    w.release();
    EXPECT_EQ(w.card().undoManager.getUndoDescriptions().size(), 2);
}

// Keys other than the panel's own stay unhandled, so the host's shortcuts keep working, and
// clicking the panel makes no control take the keyboard focus.
TEST_P(EditorKeys, OtherKeysStayTheHosts)
{
    EditorWindow w(GetParam());
    auto& plugin = w.e.plugin;
    auto& knob = w.panel().channels[0].input.knob;
    w.card().undoManager.clearUndoHistory();
    w.turn(knob, 30.0f);
    w.click(w.panel().channels[1].zero.knob);

    for (auto* dial : w.panel().allDials)
        EXPECT_FALSE(dial->knob.getWantsKeyboardFocus()) << dial->name;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE(focused == nullptr || !w.e.editor->isParentOf(focused)) << "a control took the focus";

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    const struct
    {
        const char* what;
        juce::KeyPress key;
    } keys[] = {
        {"space", {' ', 0, ' '}},
        {"Ctrl+S", {'s', ctrl, 0x13}},
        {"Ctrl+A", {'a', ctrl, 0x01}},
        {"z", {'z', 0, 'z'}},
        {"Shift+Z", {'Z', shift, 'Z'}},
        {"Alt+Z", {'z', alt, 'z'}},
        {"Ctrl+Alt+Z", {'z', ctrl | alt, 0x1a}},
        {"Ctrl+Shift+Y", {'Y', ctrl | shift, 0x19}},
        {"Escape without a drag", escape},
        {"Shift+Escape", {juce::KeyPress::escapeKey, shift, 0}},
        {"Return", juce::KeyPress(juce::KeyPress::returnKey)},
        {"Tab", juce::KeyPress(juce::KeyPress::tabKey)},
        {"Delete", juce::KeyPress(juce::KeyPress::deleteKey)},
        {"F1", juce::KeyPress(juce::KeyPress::F1Key)},
        {"Left", juce::KeyPress(juce::KeyPress::leftKey)},
    };
    const auto tree = plugin.stockTree.createCopy();
    const auto steps = w.card().undoManager.getUndoDescriptions();
    HostLog host(plugin);
    for (const auto& k : keys)
    {
        EXPECT_FALSE(w.key(k.key)) << k.what;
        EXPECT_FALSE(w.e.editor->keyPressed(k.key)) << k.what;
    }
    EXPECT_TRUE(plugin.stockTree.isEquivalentTo(tree));
    EXPECT_EQ(w.card().undoManager.getUndoDescriptions(), steps);
    EXPECT_TRUE(host.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Frames, EditorKeys,
                         ::testing::Values(EditorWindow::Frame::host, EditorWindow::Frame::ownWindow),
                         [](const auto& info) {
                             return info.param == EditorWindow::Frame::host ? "InAHostsWindow"
                                                                            : "AsItsOwnWindow";
                         });
} // namespace
