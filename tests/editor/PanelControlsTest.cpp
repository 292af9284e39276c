/*
 * Checks the panel's dials against the value tree they are bound to: their scales, texts and
 * ranges, what a turn writes, and what a change of the tree shows. Turns go from a knob's value
 * notification through the panel into the tree, where channel A's main dials may carry B along;
 * changes of the tree come back to the knobs without being written again. The tests set up a
 * PanelFixture, act on a dial or the tree, and read the other side. Its host records the undo
 * steps and the gestures opened and closed.
 */
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <thread>

using namespace brivane;
using namespace brivane::testing;
using Mark = OmbrathanePanel::Mark;

namespace
{
// A property missing from the tree converts to 0, so an expected value other than 0 also shows
// that the property is there.
double property(const juce::ValueTree& tree, const juce::Identifier& id)
{
    return (double)tree.getProperty(id);
}

// What a user's turn does to the knob: the value changes with a notification.
void turn(OmbrathanePanel::Dial& dial, double value)
{
    // The synchronous notification runs the knob's callback before this returns, so a test can
    // read the tree on the next line. No drag start or end is reported, and setting the value the
    // knob already has notifies nobody.
    dial.knob.setValue(value, juce::sendNotificationSync);
}
} // namespace

TEST(PanelControls, BuildMarks)
{
    // A position is the mark's distance from the start over the whole range. In the row ending at
    // 0.9995, the mark at 1 lies 0.0005 past the end, which is still within the tolerance, and so
    // gets the position 1 / 0.9995 = 1.0005. In the row from 0.5, the labels of 0.5, 1.5 and 2.5
    // round to 0, 2 and 2. An end below the start gives no marks.
    const struct
    {
        float start, end, step;
        std::vector<std::pair<float, const char*>> marks;
    } cases[] = {
        {1, 6, 1, {{0.0f, "1"}, {0.2f, "2"}, {0.4f, "3"}, {0.6f, "4"}, {0.8f, "5"}, {1.0f, "6"}}},
        {0, 20, 4, {{0.0f, "0"}, {0.2f, "4"}, {0.4f, "8"}, {0.6f, "12"}, {0.8f, "16"}, {1.0f, "20"}}},
        {0, 10, 2, {{0.0f, "0"}, {0.2f, "2"}, {0.4f, "4"}, {0.6f, "6"}, {0.8f, "8"}, {1.0f, "10"}}},
        // Labels round to the nearest whole number, ties to even; the end is reached within 0.001.
        {0, 1, 0.5f, {{0.0f, "0"}, {0.5f, "0"}, {1.0f, "1"}}},
        {0.5f, 2.5f, 1, {{0.0f, "0"}, {0.5f, "2"}, {1.0f, "2"}}},
        {0, 0.9995f, 0.5f, {{0.0f, "0"}, {0.50025f, "0"}, {1.0005f, "1"}}},
        {5, 4, 1, {}},
    };
    for (const auto& c : cases)
    {
        const auto marks = OmbrathanePanel::buildMarks(c.start, c.end, c.step);
        // Fatal on a mismatch, since the loop below indexes both lists by the size of one.
        ASSERT_EQ(marks.size(), c.marks.size()) << c.start << ".." << c.end;
        for (size_t i = 0; i < marks.size(); ++i)
        {
            EXPECT_NEAR(marks[i].position, c.marks[i].first, 1.0e-4) << c.start << ".." << c.end << " #" << i;
            EXPECT_EQ(marks[i].text, c.marks[i].second) << c.start << ".." << c.end << " #" << i;
        }
    }
}

TEST(PanelControls, ValuePopUpTexts)
{
    PanelFixture f;
    for (auto* channel : {&f.a(), &f.b()})
    {
        // Input shows the size without its sign, in whole dB with ties to even: -2.5 gives 2 and
        // -3.5 gives 4. Output has a plus sign only if the rounded number is above zero, so 0.06
        // reads +0.1 but 0.04 reads 0.0. Zero shows the value less 6.2: -12.8 reads -19.0, and
        // 6.17 is -0.03, which must read 0.0 without a minus sign.
        const struct
        {
            OmbrathanePanel::Dial& dial;
            double value;
            const char* text;
        } cases[] = {
            {channel->input, -4.0, "4 dB"},     {channel->input, -0.4, "0 dB"},
            {channel->input, -19.6, "20 dB"},   {channel->input, -2.5, "2 dB"},
            {channel->input, -3.5, "4 dB"},     {channel->threshold, 5.0, "5.0"},
            {channel->threshold, 7.26, "7.3"},  {channel->output, 3.5, "+3.5 dB"},
            {channel->output, 0.0, "0.0 dB"},   {channel->output, -2.0, "-2.0 dB"},
            {channel->output, 0.06, "+0.1 dB"}, {channel->output, 0.04, "0.0 dB"},
            {channel->output, -0.04, "0.0 dB"}, {channel->balance, -0.04, "0.0"},
            {channel->zero, 6.17f, "0.0 V"},    {channel->balance, -3.0, "-3.0"},
            {channel->zero, 0.0, "-6.2 V"},     {channel->zero, 6.2f, "0.0 V"},
            {channel->zero, -12.8f, "-19.0 V"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.dial.knob.getTextFromValue(c.value), c.text) << c.value;
    }
}

// The controls' ranges, sweeps and drawing properties, one row each.
TEST(PanelControls, RangesSweepsAndProperties)
{
    PanelFixture f;
    const float pi = juce::MathConstants<float>::pi;
    // Angles run clockwise from the top, so 360 points straight up and the sweeps are centred on
    // it: 211 to 509 is 149 degrees to either side. A stepped dial divides its sweep evenly: the
    // time constant's 165 degrees over 5 steps put its positions 33 degrees apart.
    const struct
    {
        const char* what;
        OmbrathanePanel::Dial& dial;
        double min, max, interval;
        float start, end; // degrees
        const char* tooltip;
        const char* drawing; // "tiered", "screw" or a pointer row
    } rows[] = {
        {"input", f.a().input, -20, 0, 1, 211, 509, "Input Gain A", "tiered"},
        {"threshold", f.b().threshold, 0, 10, 0, 211, 509, "Threshold B", "tiered"},
        {"output", f.a().output, -20, 20, 0, 211, 509, "Output A", "tiered"},
        {"time constant", f.a().timeConstant, 0, 5, 1, 360 - 82.5f, 360 + 82.5f, "Time Constant A", "1"},
        {"metering", f.b().metering, 0, 2, 1, 330, 390,
         "Meter: input level, gain reduction or output level B", "0"},
        {"balance", f.a().balance, -10, 10, 0.1, 211, 509, "Balance A", "screw"},
        {"zero", f.b().zero, -12.8f, 6.2f, 0.1, 225, 495, "Zero: grid line B", "screw"},
        {"agc", f.panel->agc, 0, 2, 1, 320, 400, "AGC: left and right apart, linked, or lateral/vertical",
         "2"},
        {"mains", f.panel->mains, 0, 2, 1, 320, 400, "Mains: hum", "1"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        auto& knob = r.dial.knob;
        EXPECT_EQ(knob.getMinimum(), r.min);
        EXPECT_EQ(knob.getMaximum(), r.max);
        EXPECT_EQ(knob.getInterval(), r.interval);
        EXPECT_NEAR(knob.getRotaryParameters().startAngleRadians, r.start * pi / 180.0f, 1.0e-5);
        EXPECT_NEAR(knob.getRotaryParameters().endAngleRadians, r.end * pi / 180.0f, 1.0e-5);
        EXPECT_TRUE(knob.getRotaryParameters().stopAtEnd);
        EXPECT_EQ(knob.getTooltip(), r.tooltip);
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        const auto& p = knob.getProperties();
        const juce::String drawing(r.drawing);
        // A property that is not set reads as false, so these two lines also check that a dial
        // does not carry the other kind's mark.
        EXPECT_EQ((bool)p["tieredCap"], drawing == "tiered");
        EXPECT_EQ((bool)p["screw"], drawing == "screw");
        // A row of digits names a pointer shape. The other dials must lack the property
        // altogether, because a missing one would read as 0, which is a valid shape here.
        if (drawing.containsOnly("012"))
            EXPECT_EQ((int)p["pointerShape"], drawing.getIntValue());
        else
            EXPECT_FALSE(p.contains("pointerShape"));
    }
    EXPECT_EQ(f.a().input.label, "LEFT CHANNEL\nINPUT GAIN");
    EXPECT_EQ(f.b().threshold.label, juce::String::fromUTF8("RIGHT\xe2\x80\x94*VERT*\nTHRESHOLD"));
    EXPECT_EQ(f.a().metering.knob.getValue(), 1.0);
    // Seven dials for each channel plus agc and mains make 16. The bound controls are two fewer,
    // as many as there are metering dials, and those write nothing to the tree.
    EXPECT_EQ(f.panel->allDials.size(), 16u);
    EXPECT_EQ(f.panel->boundControls.size(), 14u);
}

// Channel A's main dials carry B along in the compact layout, unless the channels are linked.
TEST(PanelControls, GangingInTheCompactLayout)
{
    {
        PanelFixture f(false);
        f.tree().setProperty(ids::ombraLink, 0, nullptr);
        // B starts 6 below A, so the steps below can tell following by the same amount from
        // copying A's value.
        f.tree().setProperty(ids::ombraInputB, -10.0, nullptr);
        ASSERT_EQ(f.panel->agc.knob.getValue(), 0.0);
        ASSERT_EQ(f.a().input.knob.getValue(), -4.0);

        const struct
        {
            // B moves by A's change from wherever B stands. A from -4 to -6 takes B from -10 to
            // -12; A to -20 would take B to -26, so it stops at -20. The lead of 6 is then gone:
            // A's next +8 brings both to -12.
            double a, expectedB;
        } drag[] = {{-6, -12}, {-20, -20}, {-12, -12}, {-4, -4}};
        for (const auto& step : drag)
        {
            turn(f.a().input, step.a);
            EXPECT_EQ(property(f.tree(), ids::ombraInputA), step.a);
            EXPECT_EQ(property(f.tree(), ids::ombraInputB), step.expectedB) << "A at " << step.a;
        }

        // Threshold and output follow the same way, clamped to their own ranges.
        f.tree().setProperty(ids::ombraOutputB, 15.0, nullptr);
        turn(f.a().output, 8.0);
        EXPECT_EQ(property(f.tree(), ids::ombraOutputB), 20.0);
        turn(f.a().threshold, 6.0);
        EXPECT_EQ(property(f.tree(), ids::ombraThresholdB), 6.0);

        // The time constants step together too.
        f.tree().setProperty(ids::ombraTimeB, 4, nullptr);
        turn(f.a().timeConstant, 3.0);
        EXPECT_EQ((int)f.tree().getProperty(ids::ombraTimeA), 3);
        EXPECT_EQ((int)f.tree().getProperty(ids::ombraTimeB), 5) << "4 + 2, clamped to 5";
    }

    const struct
    {
        const char* what;
        bool full;
        int link;
    } apart[] = {{"compact, linked", false, 1},
                 {"full, L/R", true, 0},
                 {"full, linked", true, 1},
                 {"full, lat/vert", true, 2}};
    for (const auto& c : apart)
    {
        SCOPED_TRACE(c.what);
        PanelFixture f(c.full);
        f.tree().setProperty(ids::ombraLink, c.link, nullptr);
        // A deep copy, which later writes to the tree do not reach.
        const auto before = f.tree().createCopy();
        turn(f.a().input, -9.0);
        turn(f.a().threshold, 2.0);
        turn(f.a().output, 4.0);
        turn(f.a().timeConstant, 4.0);
        for (const auto* id :
             {&ids::ombraInputB, &ids::ombraThresholdB, &ids::ombraOutputB, &ids::ombraTimeB})
            EXPECT_EQ(f.tree()[*id], before[*id]) << id->toString();
        // Shows that the turns did arrive, so that B's unchanged values mean something.
        EXPECT_EQ(property(f.tree(), ids::ombraInputA), -9.0);
    }
}

TEST(PanelControls, MeteringWritesNothingAndAddsNoUndoStep)
{
    PanelFixture f;
    const auto before = f.tree().createCopy();
    // Starts from an empty history, so that a step found afterwards can only come from the turns.
    f.host.undo.clearUndoHistory();
    for (auto* channel : {&f.a(), &f.b()})
        for (const double v : {0.0, 2.0, 1.0})
            turn(channel->metering, v);
    EXPECT_TRUE(f.tree().isEquivalentTo(before));
    EXPECT_FALSE(f.host.undo.canUndo());
    EXPECT_EQ(f.host.undo.getNumActionsInCurrentTransaction(), 0);
}

// Whatever the layout and link mode, turning channel B's controls never writes A's properties.
TEST(PanelControls, ChannelBNeverWritesChannelA)
{
    for (const bool full : {false, true})
        for (const int link : {0, 1, 2})
        {
            PanelFixture f(full);
            f.tree().setProperty(ids::ombraLink, link, nullptr);
            const auto before = f.tree().createCopy();
            auto& b = f.b();
            turn(b.input, -11.0);
            turn(b.threshold, 8.0);
            turn(b.output, -5.0);
            turn(b.timeConstant, 5.0);
            turn(b.balance, 3.0);
            turn(b.zero, -1.0);
            turn(b.metering, 0.0);
            for (const auto* id : {&ids::ombraInputA, &ids::ombraThresholdA, &ids::ombraOutputA,
                                   &ids::ombraTimeA, &ids::ombraBalA, &ids::ombraZeroA})
                EXPECT_EQ(f.tree()[*id], before[*id])
                    << id->toString() << " full " << full << " link " << link;
            // B's own values must have changed, or the checks on A would pass even if no turn had
            // any effect.
            EXPECT_EQ(property(f.tree(), ids::ombraInputB), -11.0);
            EXPECT_EQ((int)f.tree().getProperty(ids::ombraTimeB), 5);
        }
}

// Host automation reaches the knobs through the tree, without an undo step or a write back.
TEST(PanelControls, TreeChangesRefreshTheKnobsQuietly)
{
    PanelFixture f;
    f.host.undo.clearUndoHistory();
    int writes = 0;
    // Counts the test's own writes as well. Three properties are set below, so a count above 3
    // means that a refreshed knob wrote its value back.
    struct Counter : juce::ValueTree::Listener
    {
        int& writes;
        explicit Counter(int& w) : writes(w) {}
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++writes; }
    } counter(writes);
    f.tree().addListener(&counter);

    f.tree().setProperty(ids::ombraInputA, -13.0, nullptr);
    f.tree().setProperty(ids::ombraLink, 2, nullptr);
    f.tree().setProperty(ids::ombraTimeB, 4, nullptr);
    EXPECT_EQ(f.a().input.knob.getValue(), -13.0);
    EXPECT_EQ(f.panel->agc.knob.getValue(), 2.0);
    EXPECT_EQ(f.b().timeConstant.knob.getValue(), 4.0);
    EXPECT_EQ(writes, 3) << "the panel wrote the tree back";
    EXPECT_FALSE(f.host.undo.canUndo());
    // The counter is destroyed before the fixture, so it must leave the tree's listeners first.
    f.tree().removeListener(&counter);

    // Another tree's change is none of the panel's business.
    juce::ValueTree other(ids::STOCK);
    other.addListener(f.panel.get());
    // The knob is moved away from its own tree's -13 without a notification. Had the panel reacted
    // to the other tree at all, the knob would show -17 or -13 instead of -2.
    f.a().input.knob.setValue(-2.0, juce::dontSendNotification);
    other.setProperty(ids::ombraInputA, -17.0, nullptr);
    EXPECT_EQ(f.a().input.knob.getValue(), -2.0);
    other.removeListener(f.panel.get());

    // A property missing from the tree shows its default.
    f.tree().removeProperty(ids::ombraThresholdA, nullptr);
    EXPECT_EQ(f.a().threshold.knob.getValue(), 5.0);
}

// A tree written on another thread reaches the knobs only on the message thread.
TEST(PanelControls, OffThreadTreeChangesWaitForTheMessageThread)
{
    PanelFixture f;
    std::thread writer([&] { f.tree().setProperty(ids::ombraThresholdB, 9.0, nullptr); });
    // Joining first makes sure the write is complete, so a knob still at 5 shows a refresh held
    // back and not a thread that has yet to run.
    writer.join();
    EXPECT_EQ(f.b().threshold.knob.getValue(), 5.0) << "a knob was touched off the message thread";
    // Delivers the refresh by hand on this thread, with no need to run the message loop.
    f.panel->deliverPendingRefresh();
    EXPECT_EQ(f.b().threshold.knob.getValue(), 9.0);
}

// A drag over one of A's dials in the compact layout is one transaction with both gestures.
TEST(PanelControls, GangedDragIsOneTransactionAndCancelsWhole)
{
    PanelFixture f(false);
    f.tree().setProperty(ids::ombraLink, 0, nullptr);
    f.host.undo.clearUndoHistory();
    auto& knob = f.a().input.knob;
    // The knob's callbacks are called directly in the order of a cancelled drag: start, changes,
    // cancel, then the end at the release.
    knob.onDragStart();
    turn(f.a().input, -8.0);
    turn(f.a().input, -9.0);
    EXPECT_EQ(f.host.opened, (std::vector<juce::Identifier>{ids::ombraInputA, ids::ombraInputB}));
    knob.onCancel();
    knob.onDragEnd();
    // B had followed A from -4 to -9, so the cancel has to restore both channels.
    EXPECT_EQ(property(f.tree(), ids::ombraInputA), -4.0);
    EXPECT_EQ(property(f.tree(), ids::ombraInputB), -4.0);
    // Both the cancel and the end have run by now. Equal lists mean that the two gestures were
    // closed once each and in the order they were opened.
    EXPECT_EQ(f.host.closed, f.host.opened);
}
