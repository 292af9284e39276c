/*
 * Builds the front panel's knobs and ties them to the parameter tree. The constructor sets up both
 * channels and then the panel-wide selectors, and joins the meter tick last. Setup has two layers:
 * a knob is styled and listed in allDials, then its property is listed in boundControls and its
 * handler writes user changes through bindings. In the compact layout channel A's handlers also
 * move channel B by the same step, unless the AGC selector stands in its middle position. Handlers
 * and lists keep the addresses of the dials, so a Dial must not move once it is set up.
 */
#include "editor/OmbrathanePanel.h"

#include "editor/NeedleBallistics.h"
#include "plugin/FrameworkIds.h"

#include <cmath>

namespace brivane
{
namespace
{
// One decimal place; a value that rounds to zero reads 0.0, never -0.0.
juce::String oneDecimal(double v)
{
    const auto text = juce::String(v, 1);
    return text == "-0.0" ? juce::String("0.0") : text;
}

float degrees(float d)
{
    return d * juce::MathConstants<float>::pi / 180.0f;
}

// Spelled as UTF-8 bytes and decoded explicitly, because juce::String's plain char constructor
// expects ASCII.
const juce::String emDash = juce::String::fromUTF8("\xe2\x80\x94");

struct ChannelWords
{
    const char* word;
    const char* title;
    const char* suffix;
    const char* second; // the channel's second name in the lateral/vertical mode
};

const ChannelWords channelWords[2] = {{"LEFT", "LEFT CHANNEL", " A", "LAT"},
                                      {"RIGHT", "RIGHT CHANNEL", " B", "VERT"}};

// Mirrors the positions but keeps the texts, for a scale whose printed numbers fall while the
// knob's value rises.
std::vector<OmbrathanePanel::Mark> reversed(std::vector<OmbrathanePanel::Mark> marks)
{
    for (auto& mark : marks)
        mark.position = 1.0f - mark.position;
    return marks;
}

// The front panel's own controls: the zero knob's range in single precision, as the parameter has it.
constexpr float zeroMinimum = -12.8f;
constexpr float zeroMaximum = 6.2f;
} // namespace

// The end must lie above the start, since each position is divided by their difference. From 0 to
// 10 in steps of 2 this gives six marks at 0, 0.2, 0.4, 0.6, 0.8 and 1.
std::vector<OmbrathanePanel::Mark> OmbrathanePanel::buildMarks(float start, float end, float step)
{
    std::vector<Mark> marks;
    // Written as a negation so that a NaN step also ends here; a zero step would never reach the
    // end.
    if (!(step > 0.0f))
        return marks;
    for (int i = 0;; ++i)
    {
        // Multiplying the index instead of adding the step repeatedly keeps rounding errors from
        // piling up, and the 0.001 of slack below keeps the end mark despite the error that
        // remains.
        const float v = start + (float)i * step;
        if (!(v <= end + 0.001f))
            break;
        marks.push_back({(v - start) / (end - start), juce::String(roundEven(v))});
    }
    return marks;
}

OmbrathanePanel::OmbrathanePanel(face::Host* panelHost)
    : face::HardwarePanel(panelHost, "Ombrathane 670"), PanelFace(static_cast<juce::Component&>(*this))
{
    for (int index = 0; index < 2; ++index)
        setupChannel(index);

    setupSelector(agc, "AGC", "AGC", "AGC: left and right apart, linked, or lateral/vertical", 3, 80.0f,
                  broadPointer, {{0.0f, "L/R"}, {0.5f, "LINK"}, {1.0f, "LAT/VERT"}});
    bindSelector(agc, ids::ombraLink, 1.0,
                 [this] { bindings.setValue(ids::ombraLink, roundEven(agc.knob.getValue())); });
    setupSelector(mains, "MAINS", "MAINS", "Mains: hum", 3, 80.0f, slimPointer,
                  {{0.0f, "OFF"}, {0.5f, "100"}, {1.0f, "120"}});
    bindSelector(mains, ids::ombraMains, 0.0,
                 [this] { bindings.setValue(ids::ombraMains, roundEven(mains.knob.getValue())); });

    // Comes after all the setup, so the first tick or refresh meets both meters and the complete
    // list of bound controls.
    joinMeterTick();
    refreshControls();
}

OmbrathanePanel::~OmbrathanePanel()
{
    // No tick or tree change may reach the panel while its members go.
    leaveHostAndTree();
    // Follows the departure from the tree, because a tree change arriving later could queue
    // another refresh.
    messageThreadRefresh.cancelPendingUpdate();
}

void OmbrathanePanel::setupChannel(int index)
{
    auto& channel = channels[(size_t)index];
    const auto& words = channelWords[index];
    const auto& own = ids::channelIds[index];
    const juce::String suffix(words.suffix);
    // For the first channel this is LEFT, a dash and *LAT*; the asterisks mark the part that the
    // full legend emphasises.
    const juce::String head = juce::String(words.word) + emDash + "*" + words.second + "*";
    const bool isA = index == 0;

    channel.meter = std::make_unique<DialMeter>(makeVuScale(), "OMBRATHANE");
    channel.meter->setGlow(panelColours::lampGlow.withAlpha((juce::uint8)0xcc), !isA);
    addAndMakeVisible(*channel.meter);
    // The 0 mark is also the target for no gain reduction, so the needle starts at rest for the GR
    // position selected below.
    channel.needleLevel = needle::zeroMark;
    channel.meter->setNeedlePosition(channel.needleLevel);

    // Channel A's main dials carry channel B along in the compact layout.
    const auto follower = [isA](const juce::Identifier& id) { return isA ? id : juce::Identifier(); };
    const auto& idsB = ids::channelIds[1];

    // The value is a negative gain but is shown as a positive amount: -4 reads "4 dB". The
    // reversed marks agree with that, since -4 lies at 0.8 of the sweep and the mark 4 moves from
    // 0.2 to 0.8.
    setupDial(channel.input, "INPUT GAIN", juce::String(words.title) + "\nINPUT GAIN", "Input Gain" + suffix,
              own.input, follower(idsB.input), -20.0, 0.0, 1.0, -4.0,
              [](double v) { return juce::String(roundEven(-v)) + " dB"; },
              reversed(buildMarks(0.0f, 20.0f, 4.0f)), 21, reversed(buildMarks(0.0f, 20.0f, 2.0f)),
              {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f, 0.85f, 0.95f});
    setupDial(channel.threshold, "THRESHOLD", head + "\nTHRESHOLD", "Threshold" + suffix, own.threshold,
              follower(idsB.threshold), 0.0, 10.0, 0.0, 5.0, [](double v) { return oneDecimal(v); },
              buildMarks(0.0f, 10.0f, 2.0f), 11, buildMarks(0.0f, 10.0f, 1.0f), {});
    // The plus sign waits until the value exceeds 0.05, so 0.04 reads "0.0 dB" and not "+0.0 dB",
    // while 3 reads "+3.0 dB".
    setupDial(channel.output, "OUTPUT", juce::String(words.word) + " OUTPUT", "Output" + suffix, own.output,
              follower(idsB.output), -20.0, 20.0, 0.0, 0.0,
              [](double v) { return (v > 0.05 ? "+" : "") + oneDecimal(v) + " dB"; },
              {{0.0f, "-20"}, {0.5f, "0"}, {1.0f, "+20"}}, 5,
              {{0.0f, "-20"}, {0.25f, "-10"}, {0.75f, "10"}, {1.0f, "20dB"}}, {});

    // The knob runs from 0 to 5 while its marks read 1 to 6, so the default value of 1 points at
    // the mark 2.
    setupSelector(channel.timeConstant, "TIME CONSTANT", head + "\nTIME CONSTANT", "Time Constant" + suffix,
                  6, 165.0f, slimPointer, buildMarks(1.0f, 6.0f, 1.0f));
    const juce::Identifier timeId = own.time;
    bindSelector(channel.timeConstant, timeId, 1.0,
                 [this, index, timeId]
                 {
                     const int n = roundEven(channels[(size_t)index].timeConstant.knob.getValue());
                     // Must be read before the write below, or the step n - old would be zero and
                     // channel B would stay put. With A going from 1 to 3 and B at 4, B would
                     // reach 6 and is held at 5.
                     const int old = (int)tree.getProperty(timeId, n);
                     bindings.setValue(timeId, n);
                     if (index == 0 && !fullLayout && roundEven(agc.knob.getValue()) != 1)
                     {
                         const int b =
                             juce::jlimit(0, 5, (int)tree.getProperty(ids::ombraTimeB, old) + (n - old));
                         bindings.setValue(ids::ombraTimeB, b);
                     }
                 });

    // Not passed to bindSelector, so this choice stays in the knob, outside the tree, and keeps
    // refreshControls as its handler.
    setupSelector(channel.metering, "METERING", head + "\nMETERING",
                  "Meter: input level, gain reduction or output level" + suffix, 3, 60.0f, flutedPointer,
                  {{0.0f, "IN"}, {0.5f, "GR"}, {1.0f, "OUT"}});
    // Silent, because the handler would run refreshControls while other controls are still waiting
    // for their setup.
    channel.metering.knob.setValue(1.0, juce::dontSendNotification);

    setupDial(channel.balance, "", "", "Balance" + suffix, own.balance, {}, -10.0, 10.0, 0.1, 0.0,
              [](double v) { return oneDecimal(v); }, {}, 0, {}, {});
    turnIntoScrew(channel.balance);

    // The reading is offset by the top of the range: the default 0 reads "-6.2 V" and the upper
    // end reads "0.0 V".
    setupDial(channel.zero, "", "", "Zero: grid line" + suffix, own.zero, {}, (double)zeroMinimum,
              (double)zeroMaximum, 0.1, 0.0,
              [](double v) { return oneDecimal(v - (double)zeroMaximum) + " V"; }, {}, 0, {}, {});
    turnIntoScrew(channel.zero);
    // Replaces the 298 degree sweep from setupDial with 270 degrees, still centred on straight up,
    // so it has to come after that call.
    channel.zero.knob.setRotaryParameters(degrees(225.0f), degrees(495.0f), true);
}

// A null propertyB means that no second channel follows. Only propertyA enters boundControls;
// channel B's property is listed when its own dial is set up.
void OmbrathanePanel::setupDial(Dial& dial, const juce::String& name, const juce::String& label,
                                const juce::String& tooltip, const juce::Identifier& propertyA,
                                const juce::Identifier& propertyB, double min, double max, double interval,
                                double defaultValue, std::function<juce::String(double)> formatter,
                                std::vector<Mark> marks, int ticks, std::vector<Mark> scaleMarks,
                                std::vector<float> dots)
{
    auto& knob = dial.knob;
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    knob.setScrollWheelEnabled(false);
    knob.setPopupDisplayEnabled(true, true, nullptr, 2000);
    knob.getProperties().set("tieredCap", true);
    knob.getProperties().set("tieredMarker", true);
    knob.setRange(min, max, interval);
    knob.setRotaryParameters(degrees(211.0f), degrees(509.0f), true);
    knob.textFromValueFunction = formatter;
    // A double click, or a single click with Alt held, returns the knob to its default.
    knob.setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys::altModifier);
    knob.setTooltip(tooltip);
    bindings.drag(knob, bindings.transactionName, {});

    knob.onValueChange = [this, &dial, propertyA, propertyB, min, max]
    {
        const double v = dial.knob.getValue();
        // The old value has to be fetched before it is overwritten, as the follower needs the
        // difference. If the tree lacks the property, the fallback makes the step zero.
        const double old = tree.getProperty(propertyA, v);
        bindings.setValue(propertyA, v);
        if (propertyB.isNull() || fullLayout || roundEven(agc.knob.getValue()) == 1)
            return;
        // B moves by A's step; an offset lost at a clamp stays lost.
        const double b = juce::jlimit(min, max, (double)tree.getProperty(propertyB, old) + (v - old));
        // On the input dial, A going from -4 to -10 with B at -16 asks for -22 and gets -20;
        // turning A back to -4 then leaves B at -14.
        bindings.setValue(propertyB, b);
    };

    dial.name = name;
    dial.label = label;
    dial.marks = std::move(marks);
    dial.scaleMarks = std::move(scaleMarks);
    dial.dots = std::move(dots);
    dial.ticks = ticks;

    addAndMakeVisible(knob);
    allDials.push_back(&dial);
    boundControls.push_back({&dial, propertyA, defaultValue});
}

// Positions are whole values from 0, spread evenly over the sweep: six positions over 165 degrees
// lie 33 degrees apart.
void OmbrathanePanel::setupSelector(Dial& dial, const juce::String& name, const juce::String& label,
                                    const juce::String& tooltip, int positions, float sweepDegrees,
                                    Pointer pointer, std::vector<Mark> marks)
{
    auto& knob = dial.knob;
    knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    knob.setScrollWheelEnabled(false);
    knob.getProperties().set("pointerShape", (int)pointer);
    knob.setRange(0.0, (double)(positions - 1), 1.0);
    const float sweep = degrees(sweepDegrees);
    // Straight up is 2 pi here and not 0, which keeps the start angle positive as the slider
    // demands. A sweep of 80 degrees runs from 320 to 400, placing three positions at -40, 0 and
    // +40 degrees from the top.
    const float top = 2.0f * juce::MathConstants<float>::pi;
    knob.setRotaryParameters(top - sweep / 2.0f, top + sweep / 2.0f, true);
    knob.setTooltip(tooltip);
    knob.onValueChange = [this] { refreshControls(); };

    dial.name = name;
    dial.label = label;
    // Copied before the move on the next line empties the source.
    dial.scaleMarks = marks;
    dial.marks = std::move(marks);
    dial.selector = true;

    addAndMakeVisible(knob);
    allDials.push_back(&dial);
}

// Call after setupSelector, whose refreshControls handler is replaced here by the action that
// writes the tree.
void OmbrathanePanel::bindSelector(Dial& dial, const juce::Identifier& property, double defaultValue,
                                   std::function<void()> action)
{
    bindings.drag(dial.knob, bindings.transactionName, {});
    dial.knob.onValueChange = std::move(action);
    boundControls.push_back({&dial, property, defaultValue});
}

// Call after setupDial, which sets the two cap properties removed here; the range, handler and
// binding remain those of an ordinary dial.
void OmbrathanePanel::turnIntoScrew(Dial& dial)
{
    auto& properties = dial.knob.getProperties();
    properties.remove("tieredCap");
    properties.remove("tieredMarker");
    properties.set("screw", true);
}
} // namespace brivane
