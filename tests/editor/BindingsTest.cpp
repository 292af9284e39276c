/*
 * Drives knobs with scripted mouse drags and checks how their moves reach the value tree, the undo
 * history and the host's parameter gestures. The first tests put a small panel on a real open
 * editor, so a drag runs from the slider through the bindings into the tree and on to the plugin's
 * parameters, where an ear counts gestures. The next group swaps the editor for a recording host
 * and calls the knob's callbacks directly, which exposes the exact order of calls. The last test
 * closes the real editor while a knob is still held. Throughout, a gesture that was opened has to
 * be closed, whether the drag ends by release, cancel or destruction.
 */
#include "EditorTestSupport.h"
#include "MouseScript.h"
#include "editor/HardwarePanel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// A panel with one threshold knob bound like the front panel's dials; when ganged, channel B
// follows every move of channel A by the same amount.
class ThresholdPanel : public face::HardwarePanel
{
public:
    ThresholdPanel(face::Host* host, juce::ValueTree toBind, bool ganged)
        : face::HardwarePanel(host, "Ombrathane 670")
    {
        // Assigning a ValueTree shares the node instead of copying it, so writes through this
        // member are seen by the plugin that handed the tree in.
        tree = toBind;
        tree.addListener(this);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(0.0, 10.0, 0.0);
        // The start value is fixed here, not read from the tree, so the tests count on the tree
        // holding 5 as well. It is set before onValueChange exists and without notification, so
        // construction writes nothing to the tree.
        knob.setValue(5.0, juce::dontSendNotification);
        knob.setBounds(0, 0, 60, 60);
        bindings.drag(knob, bindings.transactionName);
        knob.onValueChange = [this, ganged]
        {
            const auto v = knob.getValue();
            // Read before the write below: afterwards the tree would already hold v and the
            // difference passed on to channel B would be zero. If A is missing, the fallback v
            // also gives a difference of zero.
            const auto old = (double)tree.getProperty(ids::ombraThresholdA, v);
            bindings.setValue(ids::ombraThresholdA, v);
            if (ganged)
            {
                // With A going from 5 to 7 and B at 4, B becomes 4 + (7 - 5) = 6. The clamp keeps
                // B in the knob's range when the two channels start apart, so at the ends of the
                // range their offset can shrink.
                const auto b = (double)tree.getProperty(ids::ombraThresholdB, old) + (v - old);
                bindings.setValue(ids::ombraThresholdB, juce::jlimit(0.0, 10.0, b));
            }
        };
        addAndMakeVisible(knob);
        joinMeterTick();
    }

    // Detaches here, while the knob is still alive; by the time the base destructor runs, the knob
    // is gone and a tree callback would reach a destroyed member.
    ~ThresholdPanel() override { leaveHostAndTree(); }

    void applyLayout() override {}
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override
    {
        // Runs for a change to any property, channel B's included, and simply reads A again.
        // Without dontSendNotification an undo would come back through onValueChange as a fresh
        // edit.
        knob.setValue((double)tree.getProperty(ids::ombraThresholdA), juce::dontSendNotification);
    }

    Knob knob;
};

// The slider's drag rule: full range over its drag sensitivity.
double thresholdAfter(double start, float units)
{
    // 250 units of travel cover the whole range of 10, so a drag of 50 from 5 ends at 5 + 50 * 10
    // / 250 = 7.
    return start + units * 10.0 / 250.0;
}

// Member order matters: the panel is built on the editor's card and the ear on its plugin, so the
// editor comes first and is destroyed last.
struct DragFixture
{
    explicit DragFixture(bool ganged = false)
        : panel(std::make_unique<ThresholdPanel>(&e.card(), e.plugin.stockTree, ganged)), ear(e.plugin)
    {
    }

    void dragBy(float units)
    {
        MouseScript mouse(panel->knob);
        mouse.press({30.0f, 30.0f});
        // Offsets count from the press and do not add up: a drag of 50 moves to 25 and then to 50.
        // The halfway stop gives the host more than one change inside a single gesture.
        mouse.dragBy(units / 2, 0.0f);
        mouse.dragBy(units, 0.0f);
        mouse.releaseHere();
    }

    // These counts run on for the life of the fixture, so a second drag or an undo adds to what
    // the first drag left.
    int begins(const juce::Identifier& id) { return ear.begins[indexOf(e.plugin, id)]; }
    int ends(const juce::Identifier& id) { return ear.ends[indexOf(e.plugin, id)]; }
    int changes(const juce::Identifier& id) { return ear.changes[indexOf(e.plugin, id)]; }
    juce::UndoManager& undo() { return e.card().undoManager; }

    OpenEditor e;
    std::unique_ptr<ThresholdPanel> panel;
    ScopedEar ear;
};

// Both channels start at 5, so when ganged they end on the same value, 7, and one undo has to
// bring both back.
TEST(KnobGestures, OneDragIsOneGestureAndOneUndoStep)
{
    for (bool ganged : {false, true})
    {
        SCOPED_TRACE(ganged ? "ganged" : "alone");
        DragFixture f(ganged);
        f.dragBy(50.0f);

        const auto expected = (float)thresholdAfter(5.0, 50.0f);
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), expected);
        EXPECT_EQ(f.begins(ids::ombraThresholdA), 1);
        EXPECT_EQ(f.ends(ids::ombraThresholdA), 1);
        EXPECT_GE(f.changes(ids::ombraThresholdA), 2); // every move, inside the one gesture
        EXPECT_EQ(f.begins(ids::ombraThresholdB), ganged ? 1 : 0);
        EXPECT_EQ(f.ends(ids::ombraThresholdB), ganged ? 1 : 0);
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdB), ganged ? expected : 5.0f);
        for (const auto& entry : f.e.plugin.parameterTable)
            EXPECT_FALSE(entry.inGesture) << entry.id.toString();

        EXPECT_EQ(f.undo().getUndoDescription(), "Ombrathane 670");
        ASSERT_TRUE(f.undo().undo());
        EXPECT_FALSE(f.undo().canUndo()); // the whole drag was one step
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), 5.0f);
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdB), 5.0f);
        // An undo reaches the host in complete gestures of its own: one for a lone knob, whose
        // moves the tree folds into one action; one per undone action when two channels interleave.
        if (!ganged)
            EXPECT_EQ(f.begins(ids::ombraThresholdA), 2);
        // The drag itself accounts for one begin, so anything above one came from the undo. When
        // ganged the exact number depends on how the actions interleave, hence the check that
        // begins and ends match.
        EXPECT_GT(f.begins(ids::ombraThresholdA), 1);
        EXPECT_EQ(f.begins(ids::ombraThresholdA), f.ends(ids::ombraThresholdA));
        EXPECT_EQ(f.begins(ids::ombraThresholdB), f.ends(ids::ombraThresholdB));

        ASSERT_TRUE(f.undo().redo());
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), expected);
        EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdB), ganged ? expected : 5.0f);
        EXPECT_EQ(f.begins(ids::ombraThresholdA), f.ends(ids::ombraThresholdA));
    }
}

// The knob goes from 5 to 6 to 7, and the undos have to stop at 6 on the way back to 5.
TEST(KnobGestures, TwoDragsAreTwoUndoSteps)
{
    DragFixture f;
    f.dragBy(25.0f);
    f.dragBy(25.0f);
    EXPECT_EQ(f.begins(ids::ombraThresholdA), 2);
    EXPECT_EQ(f.ends(ids::ombraThresholdA), 2);
    ASSERT_TRUE(f.undo().undo());
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), (float)thresholdAfter(5.0, 25.0f));
    ASSERT_TRUE(f.undo().undo());
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), 5.0f);
}

// The earlier drag leaves both channels at 6 and the cancelled one heads for 7.6. Cancelling has
// to return to 6, not 5, and must leave nothing to redo, or the abandoned value could be brought
// back.
TEST(KnobGestures, CancelRestoresBothChannelsAndLeavesNoUndoStep)
{
    DragFixture f(true);
    f.dragBy(25.0f); // an earlier step that the cancel must keep
    const auto earlier = (float)thresholdAfter(5.0, 25.0f);

    MouseScript mouse(f.panel->knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(40.0f, 0.0f);
    ASSERT_NE(plainOf(f.e.plugin, ids::ombraThresholdA), earlier);
    f.panel->knob.cancelDrag();
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), earlier);
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdB), earlier);
    EXPECT_EQ(f.panel->knob.getValue(), (double)earlier);
    mouse.dragBy(60.0f, 0.0f); // ignored after the cancel
    mouse.releaseHere();

    // The gestures the cancelled drag opened are closed by the release.
    EXPECT_EQ(f.begins(ids::ombraThresholdA), 2);
    EXPECT_EQ(f.ends(ids::ombraThresholdA), 2);
    EXPECT_EQ(f.begins(ids::ombraThresholdB), 2);
    EXPECT_EQ(f.ends(ids::ombraThresholdB), 2);

    EXPECT_FALSE(f.undo().canRedo());
    ASSERT_TRUE(f.undo().undo()); // the earlier drag
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), 5.0f);
    EXPECT_FALSE(f.undo().canUndo());
}

// A cancel that blindly undid the latest transaction would take back the earlier drag here,
// because this drag added no action of its own.
TEST(KnobGestures, ACancelledDragThatChangedNothingUndoesNothing)
{
    DragFixture f;
    f.dragBy(25.0f);
    MouseScript mouse(f.panel->knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(2.0f, 0.0f); // under the threshold
    f.panel->knob.cancelDrag();
    mouse.releaseHere();
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), (float)thresholdAfter(5.0, 25.0f));
    EXPECT_TRUE(f.undo().canUndo());
    EXPECT_EQ(f.begins(ids::ombraThresholdA), 1);
}

// No release is sent: destroying the panel takes the knob with it, so teardown itself has to close
// the gestures of both channels.
TEST(KnobGestures, ADragOpenAtTeardownIsClosed)
{
    DragFixture f(true);
    MouseScript mouse(f.panel->knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(40.0f, 0.0f);
    ASSERT_EQ(f.begins(ids::ombraThresholdA), 1);
    ASSERT_EQ(f.ends(ids::ombraThresholdA), 0);

    f.panel.reset();
    EXPECT_EQ(f.ends(ids::ombraThresholdA), 1);
    EXPECT_EQ(f.ends(ids::ombraThresholdB), 1);
    for (const auto& entry : f.e.plugin.parameterTable)
        EXPECT_FALSE(entry.inGesture) << entry.id.toString();
}

TEST(KnobGestures, ATeardownPanelHearsNoTickAndNoTreeChange)
{
    DragFixture f;
    f.panel.reset();
    // Ticks and tree writes after the panel is gone find nothing to call (the sanitizers watch).
    f.e.editor->timerCallback();
    // Passing no undo manager makes this a plain write; the plugin's parameter must still follow
    // the tree without the panel.
    f.e.plugin.stockTree.setProperty(ids::ombraThresholdA, 2.0, nullptr);
    EXPECT_FLOAT_EQ(plainOf(f.e.plugin, ids::ombraThresholdA), 2.0f);
}

//==============================================================================
// A host that records what the bindings ask of it, and can take properties over.
struct RecordingHost : face::Host
{
    juce::UndoManager* getUndoManager() override { return &undoManager; }
    void beginTransaction(const juce::String& name) override
    {
        ++transactions;
        undoManager.beginNewTransaction(name);
    }
    // Returning true means the host takes the property over, and the bindings then write it
    // without an undo action. Closing returns false whatever takesOver says.
    bool setGestureActive(const juce::ValueTree&, const juce::Identifier& property, bool active) override
    {
        calls.push_back((active ? "open " : "close ") + property.toString());
        return takesOver && active;
    }
    void valueRestored(const juce::ValueTree&, const juce::Identifier& property) override
    {
        calls.push_back("restored " + property.toString());
    }
    void toggleBypass() override {}
    void addMeterListener(MeterListener*) override {}
    void removeMeterListener(MeterListener*) override {}

    juce::UndoManager undoManager;
    std::vector<juce::String> calls;
    int transactions = 0;
    bool takesOver = false;
};

// The bindings hold pointers to the host and the tree, so both are declared before them and
// outlive them.
struct BindingsFixture
{
    BindingsFixture()
    {
        tree.setProperty("a", 1.0, nullptr);
        tree.setProperty("b", 2.0, nullptr);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange(0.0, 10.0, 0.0);
        knob.setBounds(0, 0, 60, 60);
        bindings.drag(knob, "Turn");
    }

    // Calls the callback that drag() installed on the knob, so these tests need neither mouse
    // events nor a drag distance.
    void startDrag() { knob.onDragStart(); }

    RecordingHost host;
    juce::ValueTree tree{"T"};
    face::Bindings bindings{&host, &tree, "Turn"};
    Knob knob;
};

// Gestures close in the order they opened, not in reverse, and the second write to b opens no new
// one.
TEST(Bindings, OpensAGesturePerPropertyAtItsFirstChangeAndClosesThemInOrder)
{
    BindingsFixture f;
    f.startDrag();
    f.bindings.setValue("b", 3.0);
    f.bindings.setValue("a", 4.0);
    f.bindings.setValue("b", 5.0);
    EXPECT_EQ(f.host.transactions, 1);
    f.bindings.endDrag();
    EXPECT_EQ(f.host.calls, (std::vector<juce::String>{"open b", "open a", "close b", "close a"}));
    // Three actions, because the write to a sits between the two writes to b; consecutive writes
    // to one property would be folded together.
    EXPECT_EQ(f.host.undoManager.getNumActionsInCurrentTransaction(), 3);

    f.host.calls.clear();
    f.bindings.endDrag();          // nothing open
    f.bindings.setValue("a", 6.0); // outside a drag: no gesture
    EXPECT_TRUE(f.host.calls.empty());
}

// The tree already holds 1.0 for a, so the first write changes nothing and must not leave an empty
// step to undo.
TEST(Bindings, AnEqualValueAddsNoUndoAction)
{
    BindingsFixture f;
    f.startDrag();
    f.bindings.setValue("a", 1.0);
    EXPECT_EQ(f.host.undoManager.getNumActionsInCurrentTransaction(), 0);
    f.bindings.setValue("a", 1.5);
    EXPECT_EQ(f.host.undoManager.getNumActionsInCurrentTransaction(), 1);
    f.bindings.endDrag();
}

TEST(Bindings, CanStartDecidesWhetherADragBeginsATransaction)
{
    BindingsFixture f;
    int started = 0;
    f.bindings.onDragStarted = [&] { ++started; };
    // A refused start still marks the knob as dragging, but opens no transaction and does not call
    // onDragStarted.
    f.bindings.drag(f.knob, "Turn", [] { return false; });
    f.knob.onDragStart();
    EXPECT_TRUE(f.bindings.dragging);
    EXPECT_FALSE(f.bindings.transactionOpen);
    EXPECT_EQ(f.host.transactions, 0);
    EXPECT_EQ(started, 0);
    f.knob.onDragEnd();

    f.bindings.drag(f.knob, "Turn", [] { return true; });
    f.knob.onDragStart();
    EXPECT_EQ(f.host.transactions, 1);
    EXPECT_EQ(started, 1);
    f.knob.onDragEnd();
}

TEST(Bindings, AHostThatTakesAPropertyOverGetsItBackOnCancel)
{
    BindingsFixture f;
    f.host.takesOver = true;
    f.startDrag();
    f.bindings.setValue("a", 7.0);
    EXPECT_TRUE(f.tree.getProperty("a").equals(7.0));
    EXPECT_EQ(f.host.undoManager.getNumActionsInCurrentTransaction(), 0); // set directly

    // The direct write left no undo action to reverse, so the bindings put back the old value 1.0
    // themselves and tell the host. The gesture stays open until the drag ends, which is why no
    // close is recorded yet.
    f.knob.onCancel();
    EXPECT_TRUE(f.tree.getProperty("a").equals(1.0));
    EXPECT_EQ(f.host.calls, (std::vector<juce::String>{"open a", "restored a"}));
    f.bindings.endDrag();
    EXPECT_EQ(f.host.calls.back(), "close a");
}

// The first drag takes a from 1 to 3. Cancelling the second undoes both of its writes, a from 8 to
// 3 and b from 9 to 2, and the first drag remains as a step that can still be undone.
TEST(Bindings, CancelUndoesOnlyTheDragsOwnTransaction)
{
    BindingsFixture f;
    f.startDrag();
    f.bindings.setValue("a", 3.0);
    f.bindings.endDrag();

    f.startDrag();
    f.bindings.setValue("a", 8.0);
    f.bindings.setValue("b", 9.0);
    f.knob.onCancel();
    f.bindings.endDrag();
    EXPECT_TRUE(f.tree.getProperty("a").equals(3.0));
    EXPECT_TRUE(f.tree.getProperty("b").equals(2.0));
    EXPECT_FALSE(f.host.undoManager.canRedo());
    ASSERT_TRUE(f.host.undoManager.undo());
    EXPECT_TRUE(f.tree.getProperty("a").equals(1.0));

    f.knob.onCancel(); // a second cancel finds no open transaction
    EXPECT_TRUE(f.tree.getProperty("a").equals(1.0));
}

// The inner scope destroys the knob and then the bindings with no drag end, while the host lives
// on to record the close.
TEST(Bindings, DestroyedMidDragTheyCloseTheirGestures)
{
    RecordingHost host;
    juce::ValueTree tree{"T"};
    {
        face::Bindings bindings{&host, &tree, "Turn"};
        Knob knob;
        bindings.drag(knob, "Turn");
        knob.onDragStart();
        bindings.setValue("a", 1.0);
    }
    EXPECT_EQ(host.calls, (std::vector<juce::String>{"open a", "close a"}));
}
} // namespace

namespace
{
// Searches depth first and appends pointers it does not own. A hidden knob is left out, but its
// children are still searched, and the visibility of parents is not considered.
void collectKnobs(juce::Component& parent, std::vector<Knob*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* knob = dynamic_cast<Knob*>(child); knob != nullptr && knob->isVisible())
            found.push_back(knob);
        collectKnobs(*child, found);
    }
}

TEST(EditorTeardown, ClosingTheEditorMidDragEndsEveryGesture)
{
    OpenEditor e;
    std::vector<Knob*> knobs;
    collectKnobs(e.card().panel, knobs);
    if (knobs.empty())
        GTEST_SKIP() << "the panel in the card has no knob";

    ScopedEar ear(e.plugin);
    int opened = 0;
    for (auto* knob : knobs)
    {
        // Some knobs only select what a meter shows; find one that edits a parameter. The value
        // pop-up would need a desktop window, which this test does not need.
        knob->setPopupDisplayEnabled(false, false, nullptr);
        MouseScript mouse(*knob);
        mouse.press(knob->getLocalBounds().getCentre().toFloat());
        mouse.dragBy(40.0f, -40.0f);
        // Summing the running totals on each pass counts nothing twice, since the loop goes on
        // only while they are all zero.
        for (auto [index, count] : ear.begins)
            opened += count;
        if (opened > 0)
            break;
        // Lets go before the next knob is tried, so that at most one knob is held when the editor
        // closes.
        mouse.releaseHere();
    }
    ASSERT_GT(opened, 0) << "no knob opened a gesture";

    // The collected knob pointers belong to the editor's panel and must not be used after this.
    e.close(); // the mouse is still down
    int closed = 0;
    for (auto [index, count] : ear.ends)
        closed += count;
    EXPECT_EQ(closed, opened);
    for (const auto& entry : e.plugin.parameterTable)
        EXPECT_FALSE(entry.inGesture) << entry.id.toString();
}
} // namespace
