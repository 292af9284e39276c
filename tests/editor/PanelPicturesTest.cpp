#include "EditorTestSupport.h"
#include "look/PixelChecks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// One state of the front panel: every parameter it shows, the two METERING selectors and the
// readings the needles settle on.
struct PanelState
{
    const char* name;
    float input, threshold, time, balance, zero; // both channels alike
    int agc;
    int meteringA, meteringB;
    MuLimiter::Readings readings;
};

float decibelsToAmplitude(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

// At rest: the defaults, AGC linked (channel B dimmed), both needles on the 0 mark.
// At the low ends: every control at its minimum, AGC apart; meter A shows an input level of
// -24 dBFS (the needle on -6), meter B 10 dB of reduction (on -10).
// At the high ends: every control at its maximum, AGC lateral/vertical; meter A shows an output
// level of -16 dBFS (on +2), meter B an input level of -28 dBFS (on -10).
const PanelState states[] = {
    {"rest", -4.0f, 5.0f, 1.0f, 0.0f, 0.0f, 1, 1, 1, {}},
    {"low",
     -20.0f,
     0.0f,
     0.0f,
     -10.0f,
     -12.8f,
     0,
     0,
     1,
     {0, 0, 0, 0, 10.0f, 0, 0, decibelsToAmplitude(-24.0f), 0}},
    {"high",
     0.0f,
     10.0f,
     5.0f,
     10.0f,
     6.2f,
     2,
     2,
     0,
     {0, 0, 0, 0, 0, decibelsToAmplitude(-16.0f), 0, 0, decibelsToAmplitude(-28.0f)}},
};

void apply(OpenEditor& e, const PanelState& state)
{
    auto& plugin = e.plugin;
    for (const auto& [a, b, value] :
         {std::tuple{&ids::ombraInputA, &ids::ombraInputB, state.input},
          std::tuple{&ids::ombraThresholdA, &ids::ombraThresholdB, state.threshold},
          std::tuple{&ids::ombraTimeA, &ids::ombraTimeB, state.time},
          std::tuple{&ids::ombraBalA, &ids::ombraBalB, state.balance},
          std::tuple{&ids::ombraZeroA, &ids::ombraZeroB, state.zero}})
    {
        setPlain(plugin, *a, value);
        setPlain(plugin, *b, value);
    }
    setPlain(plugin, ids::ombraLink, (float)state.agc);
    plugin.pushParametersToTree();

    auto& panel = e.card().panel;
    panel.channels[0].metering.knob.setValue(state.meteringA, juce::sendNotificationSync);
    panel.channels[1].metering.knob.setValue(state.meteringB, juce::sendNotificationSync);
    panel.readingsSource = [readings = state.readings] { return readings; };
    panel.meterTick(60.0); // long enough for the needles to arrive
}

juce::Image renderEditor(OmbrathaneEditor& editor, int width, int height)
{
    editor.setSize(width, height);
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    editor.paintEntireComponent(g, false);
    return image;
}
} // namespace

// The whole front panel as the editor shows it, in three states that together show every
// element: legends, scales, dots and ticks, knobs, screws and selectors at both ends of their
// travel, the three AGC modes with channel B dimmed when linked, the meters' faces with their
// needles in the three METERING modes, and the artwork. At rest at the design size and at twice
// that (where the finest strokes span several pixels); the other two at the design size, which
// shows what they change.
TEST(PanelPictures, EditorInThreeStates)
{
    OpenEditor e;
    for (const auto& state : states)
    {
        apply(e, state);
        for (const int width : {1000, 2000})
        {
            if (width == 2000 && juce::String(state.name) != "rest")
                continue;
            const auto height = width == 1000 ? 577 : 1154;
            EXPECT_TRUE(matchesReference(renderEditor(*e.editor, width, height),
                                         juce::String("editor/reference/panel-") + state.name + "-" +
                                             juce::String(width) + ".png"));
        }
    }
}
