/*
 * Sizes and places the dials and meters for the full and compact layouts, copies tree values into
 * the knobs and moves the needles. A resize runs setLayoutSizes before either layout method,
 * because placement reads each dial's diameter. Tree and look changes go through refreshControls,
 * which touches values, visibility and dimming but no bounds; applyLayout adds the placement.
 * meterTick runs apart from this and reads the metering knobs to choose what each needle follows.
 */
#include "editor/NeedleBallistics.h"
#include "editor/OmbrathanePanel.h"

#include <cmath>

namespace brivane
{
namespace
{
// Diameters per layout in panel units. scaleRadius is the distance from the knob's centre at which
// paintDialMarks prints the full face's marks and dots; the compact drawing works from the
// diameter instead.
struct DialSize
{
    int full, compact;
    float scaleRadius;
};

constexpr DialSize inputSize{78, 38, 44.2f}, thresholdSize{81, 42, 44.2f}, timeSize{55, 38, 24.4f},
    outputSize{38, 38, 44.2f}, meteringSize{86, 30, 47.2f}, agcSize{60, 30, 0.0f}, mainsSize{30, 30, 0.0f};

// Channel B dims while the channels are linked; it stays operable.
constexpr float linkedAlpha = 0.45f;
} // namespace

void OmbrathanePanel::refreshControls()
{
    // dontSendNotification keeps the knobs' listeners silent, so a value read from the tree is not
    // sent round again as a change.
    for (const auto& bound : boundControls)
        bound.dial->knob.setValue((double)tree.getProperty(bound.property, bound.defaultValue),
                                  juce::dontSendNotification);

    // Read only after the loop above, so it reflects the tree's value and not the knob's previous
    // one.
    const int link = roundEven(agc.knob.getValue());
    auto& a = channels[0];
    auto& b = channels[1];
    const bool full = fullLayout;

    a.input.knob.setVisible(true);
    a.threshold.knob.setVisible(true);
    a.timeConstant.knob.setVisible(true);
    a.meter->setVisible(true);
    // The output dial belongs to the compact layout alone, the reverse of the dials in the list
    // below.
    a.output.knob.setVisible(!full);
    for (auto* dial : {&a.metering, &a.balance, &a.zero, &b.input, &b.threshold, &b.timeConstant, &b.metering,
                       &b.balance, &b.zero, &agc})
        dial->knob.setVisible(full);
    b.meter->setVisible(full);
    b.output.knob.setVisible(false);
    mains.knob.setVisible(false);

    // paintDialMarks and paintLegend read the knob's alpha too, so the printed marks and legends
    // dim together with the knob.
    for (auto* dial : {&b.input, &b.threshold, &b.timeConstant, &b.output})
        dial->knob.setAlpha(link == 1 ? linkedAlpha : 1.0f);

    // Knob values and alpha also shape the printed face; paint compares its key and decides
    // whether the cached image must be drawn again.
    repaint();
}

void OmbrathanePanel::setLayoutSizes()
{
    // The balance and zero screws get no size here, because layoutFull derives theirs from the
    // panel width.
    const auto size = [this](Dial& dial, const DialSize& s)
    {
        dial.diameter = fullLayout ? s.full : s.compact;
        dial.scaleRadius = s.scaleRadius;
    };
    for (auto& channel : channels)
    {
        size(channel.input, inputSize);
        size(channel.threshold, thresholdSize);
        size(channel.timeConstant, timeSize);
        size(channel.output, outputSize);
        size(channel.metering, meteringSize);
    }
    size(agc, agcSize);
    size(mains, mainsSize);
}

void OmbrathanePanel::applyLayout()
{
    refreshControls();
    resized();
    repaint();
}

void OmbrathanePanel::resized()
{
    setLayoutSizes();
    // The face key holds no dial or meter bounds, so a relayout at an unchanged size would go
    // unnoticed without this.
    faceCacheValid = false;
    if (fullLayout)
        layoutFull();
    else
        layoutCompact();
}

void OmbrathanePanel::lookAndFeelChanged()
{
    refreshControls();
}

// Does not look at which property changed: any change on this tree refreshes the lot, while
// changes reported for another tree, such as a child, are ignored.
void OmbrathanePanel::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier&)
{
    if (changed != tree)
        return;
    // Components belong to the message thread; a change from anywhere else comes back there.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // Triggers that arrive before the message loop gets to run collapse into a single refresh.
        messageThreadRefresh.triggerAsyncUpdate();
        return;
    }
    refreshControls();
}

// Centres the knob on (cx, cy). labelTop is the centre line of the first text row, not the box's
// top edge: the box starts half a row (4.15) higher. With two rows it is 16.6 high, and
// paintLegend puts its first row at labelTop - 4.15 + 8.3 - 4.15 = labelTop again.
void OmbrathanePanel::placeDial(Dial& dial, float cx, float cy, float labelTop)
{
    const float d = (float)dial.diameter;
    dial.knob.setBounds(roundEven(cx - d / 2.0f), roundEven(cy - d / 2.0f), dial.diameter, dial.diameter);
    juce::StringArray lines;
    lines.addLines(dial.label);
    const float w = 0.16f * (float)getWidth();
    const float h = 8.3f * (float)lines.size();
    dial.labelBounds = {cx - w / 2.0f, labelTop - 4.15f, w, h};
}

// Positions are fractions of the panel's width and height, while dial diameters stay fixed, so a
// resize spreads the dials without scaling them.
void OmbrathanePanel::layoutFull()
{
    const float W = (float)getWidth();
    const float H = (float)getHeight();

    const float mw = 0.182f * W;
    const float mh = 1.0041323f * mw;
    const int mx = roundEven(0.1854f * W - mw / 2.0f);
    channels[0].meter->setBounds(mx, roundEven(0.2691f * H - mh / 2.0f), roundEven(mw), roundEven(mh));
    channels[1].meter->setBounds(mx, roundEven(0.7311f * H - mh / 2.0f), roundEven(mw), roundEven(mh));

    // Screw size follows the width: W = 1000 gives 23.55, so s = 24 and half = 12.
    const int s = roundEven(1.5f * 0.0157f * W);
    const int half = s / 2;
    const struct
    {
        // Centres as fractions of the height, upper row for channels[0] and lower for channels[1];
        // the time dial has its own row and label height.
        float row, labelTop, timeRow, timeLabelTop, screwRow;
    } rows[2] = {{0.2731f, 0.0814f, 0.2439f, 0.0814f, 0.453f}, {0.7356f, 0.5401f, 0.7684f, 0.6311f, 0.9154f}};
    for (int i = 0; i < 2; ++i)
    {
        auto& channel = channels[(size_t)i];
        const auto& r = rows[i];
        placeDial(channel.metering, 0.3649f * W, r.row * H, r.labelTop * H);
        placeDial(channel.input, 0.5292f * W, r.row * H, r.labelTop * H);
        placeDial(channel.threshold, 0.6996f * W, r.row * H, r.labelTop * H);
        placeDial(channel.timeConstant, 0.857f * W, r.timeRow * H, r.timeLabelTop * H);
        const int screwY = (int)(r.screwRow * H) - half;
        channel.balance.knob.setBounds((int)(balanceColumn * W) - half, screwY, s, s);
        channel.zero.knob.setBounds((int)(zeroColumn * W) - half, screwY, s, s);
    }
    placeDial(agc, 0.8595f * W, 0.4942f * H, 0.3801f * H);
}

// Stacks the meter and two rows of two dials, sharing spare height between gaps. For 250 by 300: h
// = 292, m = 120, mh = 120, spare = 14 and unit = 6. The meter then starts at y = 4, and the dial
// centres lie at y = 180 and 265, x = 66 and 183.
void OmbrathanePanel::layoutCompact()
{
    const int W = getWidth();
    const int H = getHeight();
    const int w = std::max(W - 16, 0);
    const int h = std::max(H - 8, 0);

    // Stays within 92 to 120. At H - 8 = 250 the second branch also gives h - 158 = 92 at most, so
    // the meter does not jump as the panel grows past the threshold.
    const int m = H - 8 < 250 ? 92 : std::min(120, std::min(std::max(W - 16, 92), h - 158));
    const int mh = roundEven((float)m * 1.0041323f);
    const int unit = (std::max(h - 158 - mh, 0) + 4) / 3;
    const int top = std::min(h, mh);
    const int gap1 = std::min(unit, h - top);
    channels[0].meter->setBounds((w - m) / 2 + 8, (top - mh) / 2 + 4, m, mh);

    const int left = w / 4 + 8;
    const int right = 3 * w / 4 + 8;
    const int y1 = top + gap1 + 4;
    const int c1 = top + gap1 + 54;
    const int rest = h - top - gap1;
    // This clamp and those on the gaps keep the second row's start from running past the usable
    // height when the panel is too short.
    const int rowH = std::min(rest, 81);
    const int base = top + gap1 + rowH + 4;
    const int gap2 = std::min(unit, rest - rowH);
    const int y2 = base + gap2;
    const int c2 = base + gap2 + 48;

    auto& a = channels[0];
    const struct
    {
        Dial& dial;
        int x, c, legendY;
    } places[] = {{a.input, left, c1, y1},
                  {a.threshold, right, c1, y1},
                  {a.timeConstant, left, c2, y2},
                  {a.output, right, c2, y2}};
    for (const auto& place : places)
    {
        const int d = place.dial.diameter;
        place.dial.knob.setBounds(place.x - d / 2, place.c - d / 2, d, d);
        // Labels are at least 90 wide, so text may be broader than its knob.
        const int r = std::max(d, 45);
        place.dial.labelBounds = {(float)(place.x - r), (float)place.legendY, (float)(2 * r),
                                  place.dial.label.containsChar('\n') ? 24.0f : 12.0f};
    }
}

// Compact layout sends both needles to the overall gain reduction; the hidden second meter keeps
// moving too. Without a source, value-initialised readings are used.
void OmbrathanePanel::meterTick(double elapsedSeconds)
{
    const MuLimiter::Readings readings = readingsSource ? readingsSource() : MuLimiter::Readings{};
    const float keep = needle::keepFactor(elapsedSeconds);

    float targets[2];
    if (!fullLayout)
        targets[0] = targets[1] = needle::reductionTarget(readings.gainReduction);
    else
    {
        const float input[2] = {readings.inputLevelA, readings.inputLevelB};
        const float output[2] = {readings.outputLevelA, readings.outputLevelB};
        const float reduction[2] = {readings.gainReductionA, readings.gainReductionB};
        for (int i = 0; i < 2; ++i)
        {
            // Position 0 shows the input level, 2 the output level, and any other position gain
            // reduction, each for the meter's own channel.
            const int mode = roundEven(channels[(size_t)i].metering.knob.getValue());
            targets[i] = mode == 0   ? needle::levelTarget(input[i])
                         : mode == 2 ? needle::levelTarget(output[i])
                                     : needle::reductionTarget(reduction[i]);
        }
    }
    for (int i = 0; i < 2; ++i)
    {
        auto& channel = channels[(size_t)i];
        channel.needleLevel = needle::step(channel.needleLevel, targets[i], keep);
        channel.meter->setNeedlePosition(channel.needleLevel);
    }
}
} // namespace brivane
