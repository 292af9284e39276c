/*
 * Checks how a knob turns mouse drags into values, using synthetic events handed straight to it. A
 * table of drags covers the dead zone around the press, the finer movement with shift, diagonal
 * drags and the middle button. Single tests cover clicks, coming back into the dead zone and
 * cancelling. The tests build a fresh fixture, aim a mouse script at its knob, and check the value
 * against the slider's own drag rule or count the callbacks that ran.
 */
#include "editor/Knob.h"
#include "MouseScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brivane;
using brivane::testing::MouseScript;

namespace
{
// A knob inside a top-level component, optionally scaled on the way up like the editor's
// content and the card's panel.
struct KnobFixture
{
    // The scale sits on the knob's parent, so the knob's own bounds and coordinates stay the same
    // and it must find the scale through its ancestors. At 2, a drag of 1.5 knob units is 3 units
    // in top.
    explicit KnobFixture(float scaleAbove = 1.0f)
    {
        top.setBounds(0, 0, 400, 400);
        holder.setBounds(0, 0, 200, 200);
        holder.setTransform(juce::AffineTransform::scale(scaleAbove));
        top.addAndMakeVisible(holder);
        knob.setBounds(10, 10, 60, 60);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(0.0, 100.0, 0.0);
        // Set without a notification and before the callback is attached, so valueChanges counts
        // only what a test causes.
        knob.setValue(startValue, juce::dontSendNotification);
        knob.onValueChange = [this] { ++valueChanges; };
        holder.addAndMakeVisible(knob);
    }

    // The slider's own rule for a drag of this many units: the full range over its drag
    // sensitivity, from the value at the press.
    double valueAfter(double units) const
    {
        // With a sensitivity of 250, for example, 20 units would give 50 + 20 * 100 / 250 = 58,
        // and -30 units would give 38. The limits are those of setRange() above.
        return juce::jlimit(0.0, 100.0, startValue + units * 100.0 / knob.getMouseDragSensitivity());
    }

    static constexpr double startValue = 50.0;
    juce::Component top, holder;
    Knob knob;
    int valueChanges = 0;
};

// One drag event. The offsets count from the press, not from the step before: 50 followed by 100
// is a drag of 100 units, not 150.
struct Step
{
    float dx, dy;
    int mods;
};

struct DragCase
{
    const char* name;
    float scaleAbove;
    int pressMods;
    std::vector<Step> steps;
    double expectedUnits; // length of the drag the slider should have seen
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in DragCase's namespace. A
// failing row is then printed by its name.
void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnobDrags : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(KnobDrags, MoveTheValueAsTheirScaledLength)
{
    const auto& c = GetParam();
    KnobFixture f(c.scaleAbove);
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f}, c.pressMods);
    for (const auto& step : c.steps)
        mouse.dragBy(step.dx, step.dy, step.mods);
    EXPECT_NEAR(f.knob.getValue(), f.valueAfter(c.expectedUnits), 1.0e-9);
    // The release is reported at the press point, not where the drag ended, so the second check
    // also shows that a release's position does not move the value.
    mouse.releaseHere(c.pressMods);
    EXPECT_NEAR(f.knob.getValue(), f.valueAfter(c.expectedUnits), 1.0e-9);
}

constexpr int L = MouseScript::left;
constexpr int S = MouseScript::left | MouseScript::shift;
constexpr int M = MouseScript::middle;

// Expected units are right minus down, with the movement made under shift divided by five. Shift
// pressed at 50 gives 50 + (100 - 50) / 5 = 60; shift released at 50 gives 50 / 5 + (60 - 50) =
// 20. The repeated 50 changes only the keys: rescaling the whole drag instead would end at 20 and
// 60. Row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, KnobDrags,
    ::testing::Values(
        DragCase{"PressAndRelease", 1.0f, L, {}, 0.0},
        DragCase{"ThreeUnitsStayBelowTheThreshold", 1.0f, L, {{3.0f, 0.0f, L}}, 0.0},
        DragCase{"FiveUnitsFollowTheWholeMovement", 1.0f, L, {{3.0f, 0.0f, L}, {5.0f, 0.0f, L}}, 5.0},
        DragCase{"ScaledByTwoTheThresholdIsTwoOwnUnits", 2.0f, L, {{1.5f, 0.0f, L}}, 0.0},
        DragCase{"ScaledByTwoTwoAndAHalfUnitsMove", 2.0f, L, {{2.5f, 0.0f, L}}, 2.5},
        DragCase{"ShiftFromTheStartScalesToAFifth", 1.0f, S, {{50.0f, 0.0f, S}, {100.0f, 0.0f, S}}, 20.0},
        DragCase{"ShiftPressedMidDragDoesNotJump",
                 1.0f,
                 L,
                 {{50.0f, 0.0f, L}, {50.0f, 0.0f, S}, {100.0f, 0.0f, S}},
                 60.0},
        DragCase{"ShiftReleasedMidDragDoesNotJump",
                 1.0f,
                 S,
                 {{50.0f, 0.0f, S}, {50.0f, 0.0f, L}, {60.0f, 0.0f, L}},
                 20.0},
        DragCase{"RightAndUpAdd", 1.0f, L, {{10.0f, -10.0f, L}}, 20.0},
        DragCase{"RightAndDownCancel", 1.0f, L, {{10.0f, 10.0f, L}}, 0.0},
        DragCase{"DownAlone", 1.0f, L, {{0.0f, 30.0f, L}}, -30.0},
        DragCase{"MiddleButtonIsIgnored", 1.0f, M, {{40.0f, -40.0f, M}}, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Knob, ThresholdHoldsTheValueEvenAfterTheDragComesBack)
{
    // Once the pointer has left the 4-unit circle, coming back inside it moves the value.
    KnobFixture f;
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f});
    // 6 units leave the circle and 2 units are inside it again. The value must then stand for 2
    // units from the press, neither held at the start nor left at 6.
    mouse.dragBy(6.0f, 0.0f);
    mouse.dragBy(2.0f, 0.0f);
    EXPECT_NEAR(f.knob.getValue(), f.valueAfter(2.0), 1.0e-9);
    mouse.releaseHere();
}

TEST(Knob, AClickDoesNotNotify)
{
    KnobFixture f;
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f});
    // About 2.2 units from the press (the root of 4 + 1), so still a click.
    mouse.dragBy(2.0f, -1.0f);
    mouse.releaseHere();
    EXPECT_EQ(f.valueChanges, 0);
}

TEST(Knob, MiddleButtonNeverStartsTheSlidersDrag)
{
    KnobFixture f;
    int starts = 0;
    f.knob.onDragStart = [&] { ++starts; };
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f}, M);
    mouse.dragBy(40.0f, 0.0f, M);
    mouse.releaseHere(M);
    EXPECT_EQ(starts, 0);
}

TEST(Knob, CancelActsOnlyInsideADragAndOnce)
{
    KnobFixture f;
    int cancels = 0;
    f.knob.onCancel = [&] { ++cancels; };

    f.knob.cancelDrag(); // no drag
    EXPECT_EQ(cancels, 0);

    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(30.0f, 0.0f);
    ASSERT_NEAR(f.knob.getValue(), f.valueAfter(30.0), 1.0e-9);
    const auto changesBefore = f.valueChanges;
    f.knob.cancelDrag();
    // The button is still held, but the first call has ended the drag, so the handler must not run
    // again.
    f.knob.cancelDrag();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(f.knob.getValue(), KnobFixture::startValue);
    EXPECT_EQ(f.valueChanges, changesBefore); // the handler restored the binding already

    mouse.dragBy(60.0f, 0.0f); // the rest of this press is ignored
    EXPECT_EQ(f.knob.getValue(), KnobFixture::startValue);
    mouse.releaseHere();

    f.knob.cancelDrag(); // after the release
    EXPECT_EQ(cancels, 1);
}

TEST(Knob, CancelWithoutAHandlerNotifiesTheRestoredValue)
{
    KnobFixture f;
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(30.0f, 0.0f);
    const auto changesBefore = f.valueChanges;
    // Without a handler nothing else would undo what the drag's notifications passed on, so the
    // knob itself has to report the restored value, exactly once.
    f.knob.cancelDrag();
    EXPECT_EQ(f.knob.getValue(), KnobFixture::startValue);
    EXPECT_EQ(f.valueChanges, changesBefore + 1);
    mouse.releaseHere();
}

TEST(Knob, APressAfterACancelDragsAgain)
{
    KnobFixture f;
    MouseScript mouse(f.knob);
    mouse.press({30.0f, 30.0f});
    mouse.dragBy(30.0f, 0.0f);
    f.knob.cancelDrag();
    // A cancelled press stays ignored until its release. The next press starts from the restored
    // 50, so its 10 units are not added to the earlier 30.
    mouse.releaseHere();

    mouse.press({30.0f, 30.0f});
    mouse.dragBy(10.0f, 0.0f);
    EXPECT_NEAR(f.knob.getValue(), f.valueAfter(10.0), 1.0e-9);
    mouse.releaseHere();
}
} // namespace
