/*
 * Checks where the panel puts its parts, which of them it shows or dims, and how its needles move.
 * The layout tests compare bounds with fixed numbers, so a changed layout rule means working those
 * numbers out again. The needle tests hand the panel readings through readingsSource and call
 * meterTick themselves, so elapsed time is an argument and not the clock. settle repeats that tick
 * until a needle has come to rest.
 */
#include "PanelFixture.h"
#include "editor/NeedleBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brivane;
using namespace brivane::testing;

namespace
{
struct Placement
{
    const char* what;
    juce::Component& component;
    juce::Rectangle<int> bounds;
};
} // namespace

// Positions at the panel's design size of 640 x 349, worked out by hand from the layout rules.
TEST(PanelLayout, FullLayoutPositions)
{
    PanelFixture f(true);
    auto& a = f.a();
    const Placement rows[] = {
        {"meter A", *a.meter, {60, 35, 116, 117}},
        {"meter B", *f.b().meter, {60, 197, 116, 117}},
        {"metering A", a.metering.knob, {191, 52, 86, 86}},
        {"input A", a.input.knob, {300, 56, 78, 78}},
        {"threshold A", a.threshold.knob, {407, 55, 81, 81}},
        {"time constant A", a.timeConstant.knob, {521, 58, 55, 55}},
        {"balance A", a.balance.knob, {260, 151, 15, 15}},
        {"zero A", a.zero.knob, {192, 151, 15, 15}},
        {"zero B", f.b().zero.knob, {192, 312, 15, 15}},
        {"balance B", f.b().balance.knob, {260, 312, 15, 15}},
        {"metering B", f.b().metering.knob, {191, 214, 86, 86}},
        {"input B", f.b().input.knob, {300, 218, 78, 78}},
        {"threshold B", f.b().threshold.knob, {407, 216, 81, 81}},
        {"time constant B", f.b().timeConstant.knob, {521, 241, 55, 55}},
        {"agc", f.panel->agc.knob, {520, 142, 60, 60}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.component.getBounds(), r.bounds) << r.what;

    // Legends: a box 0.16 W wide centred over the knob, its first line centred on the legend top.
    const auto& label = a.input.labelBounds;
    // 51.2 is half of 0.16 x 640 and 4.15 is half a line of 8.3, so the box starts at x 287.488
    // and y about 24.26. Two lines make its height of 16.6.
    EXPECT_NEAR(label.getX(), 338.688f - 51.2f, 1.0e-3);
    EXPECT_NEAR(label.getY(), 0.0814f * 349.0f - 4.15f, 1.0e-3);
    EXPECT_NEAR(label.getWidth(), 102.4f, 1.0e-3);
    EXPECT_NEAR(label.getHeight(), 16.6f, 1.0e-3);

    // Every legend, from the layout's fractions of the panel's width and height: the knob's
    // centre across, the legend row's top down, and the legend's number of lines.
    const float W = 640.0f, H = 349.0f;
    const struct
    {
        const char* what;
        const OmbrathanePanel::Dial& dial;
        float x, top;
        int lines;
    } legends[] = {
        {"metering A", a.metering, 0.3649f, 0.0814f, 2},
        {"input A", a.input, 0.5292f, 0.0814f, 2},
        {"threshold A", a.threshold, 0.6996f, 0.0814f, 2},
        {"time constant A", a.timeConstant, 0.857f, 0.0814f, 2},
        {"metering B", f.b().metering, 0.3649f, 0.5401f, 2},
        {"input B", f.b().input, 0.5292f, 0.5401f, 2},
        {"threshold B", f.b().threshold, 0.6996f, 0.5401f, 2},
        {"time constant B", f.b().timeConstant, 0.857f, 0.6311f, 2},
        {"agc", f.panel->agc, 0.8595f, 0.3801f, 1},
    };
    // B's time constant is the one legend off its channel's row: 0.6311 x 349 is about 220.3,
    // against 188.5 for the other three.
    for (const auto& l : legends)
    {
        SCOPED_TRACE(l.what);
        EXPECT_NEAR(l.dial.labelBounds.getX(), l.x * W - 0.08f * W, 1.0e-3);
        EXPECT_NEAR(l.dial.labelBounds.getY(), l.top * H - 4.15f, 1.0e-3);
        EXPECT_NEAR(l.dial.labelBounds.getWidth(), 0.16f * W, 1.0e-3);
        EXPECT_NEAR(l.dial.labelBounds.getHeight(), 8.3f * (float)l.lines, 1.0e-3);
    }
}

TEST(PanelLayout, CompactLayoutPositions)
{
    PanelFixture f(false);
    auto& a = f.a();
    const Placement rows[] = {
        {"meter A", *a.meter, {260, 4, 120, 120}},
        {"input A", a.input.knob, {145, 177, 38, 38}},
        {"threshold A", a.threshold.knob, {455, 175, 42, 42}},
        {"time constant A", a.timeConstant.knob, {145, 278, 38, 38}},
        {"output A", a.output.knob, {457, 278, 38, 38}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.component.getBounds(), r.bounds) << r.what;
    EXPECT_EQ(a.input.labelBounds, juce::Rectangle<float>(119, 146, 90, 24));
    EXPECT_EQ(a.threshold.labelBounds, juce::Rectangle<float>(431, 146, 90, 24));
    EXPECT_EQ(a.timeConstant.labelBounds, juce::Rectangle<float>(119, 249, 90, 24));
    EXPECT_EQ(a.output.labelBounds, juce::Rectangle<float>(431, 249, 90, 12));

    // A short panel takes the small meter.
    f.panel->setBounds(0, 0, 400, 200);
    // Resizing alone lays the panel out again, still compact, and the meter stays centred: (400 -
    // 92) / 2 = 154.
    EXPECT_EQ(a.meter->getBounds(), juce::Rectangle<int>(154, 4, 92, 92));
}

TEST(PanelLayout, VisibilityAndDimming)
{
    for (const bool full : {false, true})
    {
        PanelFixture f(full);
        auto& a = f.a();
        auto& b = f.b();
        const struct
        {
            const char* what;
            juce::Component& component;
            // The expected visibility in each layout. B's output and the mains dial are false in
            // both.
            bool full, compact;
        } rows[] = {
            {"A input", a.input.knob, true, true},        {"A meter", *a.meter, true, true},
            {"A output", a.output.knob, false, true},     {"A metering", a.metering.knob, true, false},
            {"A balance", a.balance.knob, true, false},   {"B input", b.input.knob, true, false},
            {"B output", b.output.knob, false, false},    {"B meter", *b.meter, true, false},
            {"B zero", b.zero.knob, true, false},         {"agc", f.panel->agc.knob, true, false},
            {"mains", f.panel->mains.knob, false, false},
        };
        for (const auto& r : rows)
            EXPECT_EQ(r.component.isVisible(), full ? r.full : r.compact) << r.what << " full " << full;

        // A ValueTree tells its listeners only of a value that differs. The tree starts at link 1,
        // so the order 0, 1, 2 makes each step a real change. Only 1 dims B; 2 leaves it at full
        // alpha.
        for (const int link : {0, 1, 2})
        {
            f.tree().setProperty(ids::ombraLink, link, nullptr);
            for (auto* dial : {&b.input, &b.threshold, &b.timeConstant, &b.output})
                EXPECT_NEAR(dial->knob.getAlpha(), link == 1 ? 115.0f / 255.0f : 1.0f, 1.0e-6) << link;
            // Channel A and B's metering selector keep full alpha whatever the link says.
            EXPECT_EQ(a.input.knob.getAlpha(), 1.0f);
            EXPECT_EQ(b.metering.knob.getAlpha(), 1.0f);
        }
    }
}

namespace
{
MuLimiter::Readings readingsOf(float reductionA, float reductionB, float inputA, float inputB, float outputA,
                               float outputB, float reduction)
{
    // Fields not set below stay zero.
    MuLimiter::Readings r{};
    r.gainReduction = reduction;
    r.gainReductionA = reductionA;
    r.gainReductionB = reductionB;
    r.inputLevelA = inputA;
    r.inputLevelB = inputB;
    r.outputLevelA = outputA;
    r.outputLevelB = outputB;
    return r;
}

float settle(PanelFixture& f, int channel)
{
    // 200 ticks of 1/30 s are about 6.7 s. The first tick is expected to cover 0.401 of the way;
    // at that share per tick, 20 ticks already leave less than 0.0001 of it.
    for (int i = 0; i < 200; ++i)
        f.panel->meterTick(1.0 / 30.0);
    return f.panel->channels[(size_t)channel].needleLevel;
}
} // namespace

// Which reading each needle follows, and where it comes to rest.
TEST(PanelBallistics, NeedlesFollowTheirReadings)
{
    const float rest = needle::zeroMark;
    // -45 dB as a linear level, about 0.0056.
    const float levelRest = std::pow(10.0f, -45.0f / 20.0f);
    // The seven readings all differ, to tell a needle on the wrong reading from one on its own.
    // Among the cases, selector position 0 is IN, 1 is GR and 2 is OUT.
    const auto readings = readingsOf(6.0f, 12.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 3.0f);
    const struct
    {
        const char* what;
        bool full;
        int meteringA, meteringB;
        bool source;
        float a, b;
    } cases[] = {
        {"compact: both show the overall reduction", false, 1, 1, true, needle::reductionTarget(3.0f),
         needle::reductionTarget(3.0f)},
        {"full, GR", true, 1, 1, true, needle::reductionTarget(6.0f), needle::reductionTarget(12.0f)},
        {"full, IN", true, 0, 0, true, needle::levelTarget(0.5f), needle::levelTarget(0.25f)},
        {"full, OUT and GR", true, 2, 1, true, needle::levelTarget(0.125f), needle::reductionTarget(12.0f)},
        {"no source, GR glides to the 0 mark", true, 1, 1, false, rest, rest},
        {"no source, IN and OUT glide to -45", true, 0, 2, false, levelRest, levelRest},
        {"no source, compact", false, 0, 0, false, rest, rest},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PanelFixture f(c.full);
        // No notification is sent, so the tick has to take the selector's position from the knob
        // itself.
        f.a().metering.knob.setValue(c.meteringA, juce::dontSendNotification);
        f.b().metering.knob.setValue(c.meteringB, juce::dontSendNotification);
        if (c.source)
            f.panel->readingsSource = [readings] { return readings; };
        // A target above 1 is expected to leave the needle at 1, the end of its travel.
        EXPECT_NEAR(settle(f, 0), std::min(1.0f, c.a), 1.0e-5);
        EXPECT_NEAR(settle(f, 1), std::min(1.0f, c.b), 1.0e-5);
        EXPECT_EQ(f.a().meter->getNeedlePosition(), f.a().needleLevel);
    }
}

TEST(PanelBallistics, FirstTickAndNonFiniteReadings)
{
    PanelFixture f(true);
    EXPECT_EQ(f.a().needleLevel, needle::zeroMark);
    f.panel->readingsSource = [] { return readingsOf(20.0f, 0.0f, 0, 0, 0, 0, 0); };
    f.panel->meterTick(1.0 / 30.0);
    const float target = needle::reductionTarget(20.0f);
    // The needle's progress as a share of the way from the 0 mark to the target. 1 - exp(-t / T)
    // gives 0.401 for t = 1/30 s when T is about 0.065 s.
    EXPECT_NEAR((f.a().needleLevel - needle::zeroMark) / (target - needle::zeroMark), 0.401, 1.0e-3);
    EXPECT_EQ(f.b().needleLevel, needle::zeroMark);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN readings must bring the needle back to the 0 mark. A NaN that got into needleLevel would
    // stay there, since each new position builds on the last.
    f.panel->readingsSource = [nan] { return readingsOf(nan, nan, nan, nan, nan, nan, nan); };
    EXPECT_NEAR(settle(f, 0), needle::zeroMark, 1.0e-5);
    EXPECT_TRUE(std::isfinite(f.b().needleLevel));
    // The elapsed time may be NaN too, and the needle must still hold a finite position.
    f.panel->meterTick(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(f.a().needleLevel));
}
