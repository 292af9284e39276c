/*
 * Checks the sixteen host parameters and the basic facts a host asks a processor for. Parameter
 * expectations sit in literal tables; tests that need a processor build their own, so parameter
 * changes in one test do not reach the next. Registration is checked first, then plain values,
 * then texts in both directions: value to shown text, and typed text back to value through the
 * JUCE parameter itself. The literal indices used in several tests rely on the table order that
 * the first test pins down.
 */
#include "PluginTestSupport.h"
#include "plugin/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// The concrete JUCE class a parameter must have. It is separate from ParameterKind because the two
// do not match one to one: the choices are integer parameters, so their rows pair Class::Int with
// ParameterKind::Choice.
enum class Class
{
    Float,
    Int,
    Bool
};

// Expected registration of one parameter. The identifier is held by reference, so a row must name
// a long-lived Identifier, never a temporary.
struct ParameterRow
{
    const juce::Identifier& id;
    const char* name;
    Class type;
    // Plain units, not normalised ones; an interval of 0 means the range is continuous.
    float low, high, interval, defaultValue;
    ParameterKind kind;
};

// A row's position is the host's parameter index: side A's six controls at 0 to 5, the same six
// for side B at 6 to 11, the shared ones at 12 to 15. Inserting or moving a row shifts the literal
// indices in the tests below. The time constants count from 0 here, so their default of 1 is shown
// as "2".
const ParameterRow parameterRows[] = {
    {ids::ombraInputA, "Input Gain A", Class::Float, -20, 0, 1, -4, ParameterKind::Float},
    {ids::ombraThresholdA, "Threshold A", Class::Float, 0, 10, 0, 5, ParameterKind::Float},
    {ids::ombraTimeA, "Time Constant A", Class::Int, 0, 5, 1, 1, ParameterKind::Choice},
    {ids::ombraOutputA, "Output A", Class::Float, -20, 20, 0, 0, ParameterKind::Float},
    {ids::ombraBalA, "Balance A", Class::Float, -10, 10, 0.1f, 0, ParameterKind::Float},
    {ids::ombraZeroA, "Zero A", Class::Float, -12.8f, 6.2f, 0.1f, 0, ParameterKind::Float},
    {ids::ombraInputB, "Input Gain B", Class::Float, -20, 0, 1, -4, ParameterKind::Float},
    {ids::ombraThresholdB, "Threshold B", Class::Float, 0, 10, 0, 5, ParameterKind::Float},
    {ids::ombraTimeB, "Time Constant B", Class::Int, 0, 5, 1, 1, ParameterKind::Choice},
    {ids::ombraOutputB, "Output B", Class::Float, -20, 20, 0, 0, ParameterKind::Float},
    {ids::ombraBalB, "Balance B", Class::Float, -10, 10, 0.1f, 0, ParameterKind::Float},
    {ids::ombraZeroB, "Zero B", Class::Float, -12.8f, 6.2f, 0.1f, 0, ParameterKind::Float},
    {ids::ombraLink, "AGC", Class::Int, 0, 2, 1, 1, ParameterKind::Choice},
    {ids::ombraMains, "Mains", Class::Int, 0, 2, 1, 0, ParameterKind::Choice},
    {ids::ombraNoise, "Noise", Class::Bool, 0, 1, 1, 0, ParameterKind::Bool},
    {ids::bypass, "Bypass", Class::Bool, 0, 1, 1, 0, ParameterKind::Bool},
};

// The three JUCE classes are siblings under RangedAudioParameter, so a parameter of one class
// fails the casts to the other two. A null pointer gives false.
bool hasClass(juce::AudioProcessorParameter* p, Class type)
{
    switch (type)
    {
        case Class::Float:
            return dynamic_cast<juce::AudioParameterFloat*>(p) != nullptr;
        case Class::Int:
            return dynamic_cast<juce::AudioParameterInt*>(p) != nullptr;
        case Class::Bool:
            return dynamic_cast<juce::AudioParameterBool*>(p) != nullptr;
    }
    return false;
}
} // namespace

// Walks the host's list and the processor's own table side by side, so a parameter added to one
// but not the other, or added in another order, shows at its index.
TEST(Parameters, TableMatchesTheHostOrder)
{
    OmbrathanePlugin plugin;
    const auto& hostParameters = plugin.getParameters();
    // Both sizes are asserted, not merely expected, because the loop indexes both lists up to 15
    // and must not run on shorter ones.
    ASSERT_EQ(hostParameters.size(), 16);
    ASSERT_EQ(plugin.parameterTable.size(), 16u);

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        const auto& row = parameterRows[i];
        const auto& entry = plugin.parameterTable[(size_t)i];
        auto* withId = dynamic_cast<juce::RangedAudioParameter*>(hostParameters[i]);
        ASSERT_NE(withId, nullptr);

        // Compares addresses: the table entry must point at the very object the host holds, not at
        // another parameter with the same settings.
        EXPECT_EQ(entry.parameter, withId);
        EXPECT_EQ(withId->getParameterIndex(), i);
        EXPECT_EQ(entry.id, row.id);
        EXPECT_EQ(withId->getParameterID(), row.id.toString());
        EXPECT_EQ(withId->getVersionHint(), 1);
        EXPECT_EQ(withId->getName(100), row.name);
        EXPECT_TRUE(hasClass(withId, row.type));
        EXPECT_EQ(entry.kind, row.kind);
        EXPECT_FALSE(entry.inGesture);
        EXPECT_TRUE(withId->isAutomatable());
        EXPECT_FALSE(withId->isMetaParameter());
        EXPECT_TRUE(withId->getLabel().isEmpty());

        const auto& range = withId->getNormalisableRange();
        EXPECT_EQ(range.start, row.low);
        EXPECT_EQ(range.end, row.high);
        EXPECT_EQ(range.interval, row.interval);
        EXPECT_EQ(range.skew, 1.0f);
        // The default is stored normalised, so it is converted back before comparing: -4 on -20 to
        // 0 is held as 0.8 and returns as -4. The next check does the same for the current value,
        // which on a fresh processor must equal the default.
        EXPECT_EQ(withId->convertFrom0to1(withId->getDefaultValue()), row.defaultValue);
        EXPECT_EQ(withId->convertFrom0to1(withId->getValue()), row.defaultValue);
    }

    EXPECT_EQ(plugin.getBypassParameter(), plugin.bypassParam);
    EXPECT_EQ(plugin.getBypassParameter(), plugin.parameterTable[15].parameter);
    EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(plugin.parameterTable[14].parameter), nullptr);
}

// Float parameters must give a double, choices an int and switches a bool.
TEST(Parameters, PlainValuesAreTypedByKind)
{
    OmbrathanePlugin plugin;
    struct Row
    {
        size_t index;
        juce::var expected;
    };
    // The C++ type of each literal sets the expected type: -4.0 makes a double, 1 an int, false a
    // bool. Writing 5 for 5.0 would change what the row demands.
    const Row rows[] = {
        {0, -4.0}, {1, 5.0}, {2, 1}, {3, 0.0}, {5, 0.0}, {12, 1}, {13, 0}, {14, false}, {15, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.index);
        const auto value = plugin.parameterTable[row.index].plainValue();
        // The types are compared separately because juce::var's equals works across types: an int
        // 1 equals a double 1.0, so equality alone would accept a wrong type.
        EXPECT_EQ(value.isDouble(), row.expected.isDouble());
        EXPECT_EQ(value.isInt(), row.expected.isInt());
        EXPECT_EQ(value.isBool(), row.expected.isBool());
        EXPECT_TRUE(value.equals(row.expected));
    }

    // The float that JUCE's interval snapping makes of 0.1 (-10 + 101 x 0.1f), widened unrounded.
    setPlain(plugin, ids::ombraBalA, 0.1f);
    EXPECT_EQ((double)plugin.parameterTable[4].plainValue(), (double)(101 * 0.1f + -10.0f));
}

// Identifier equality compares pointers into JUCE's string pool, not characters. One built from
// the same text elsewhere must therefore share the pooled string for lookups by identifier to
// work.
TEST(Parameters, IdentifiersArePooled)
{
    EXPECT_EQ(juce::Identifier("ombraZeroB"), ids::ombraZeroB);
    EXPECT_EQ(juce::Identifier("ombraLink").getCharPointer(), ids::ombraLink.getCharPointer());
    EXPECT_EQ(ids::STOCK.toString(), "STOCK");
    EXPECT_EQ(ids::bypass.toString(), "bypass");
}

// Calls the text functions directly, without a processor, so values outside a parameter's range
// can be tried too.
TEST(Parameters, ValueTexts)
{
    struct Row
    {
        juce::String text, expected;
    };
    // Input gain is shown without its sign (-20 gives "20"), and zero is shown less 6.2 (-12.8
    // gives "-19.0 V"). Output gets its plus sign only if the rounded value is above zero: 0.04
    // shows "0.0 dB", 0.05 shows "+0.1 dB". An index outside a choice shows the text of that
    // parameter's default: 7 gives "Linked", -1 gives "Off".
    const Row rows[] = {
        {texts::inputGain(-4.0f), "4"},     {texts::inputGain(0.0f), "0"},
        {texts::inputGain(-20.0f), "20"},   {texts::oneDecimal(5.0f), "5.0"},
        {texts::oneDecimal(-0.3f), "-0.3"}, {texts::position(0), "1"},
        {texts::position(5), "6"},          {texts::output(0.0f), "0.0 dB"},
        {texts::output(3.5f), "+3.5 dB"},   {texts::output(-2.0f), "-2.0 dB"},
        {texts::output(0.04f), "0.0 dB"},   {texts::output(0.05f), "+0.1 dB"},
        {texts::zero(0.0f), "-6.2 V"},      {texts::zero(6.2f), "0.0 V"},
        {texts::zero(-12.8f), "-19.0 V"},   {texts::agc(0), "Left/Right"},
        {texts::agc(1), "Linked"},          {texts::agc(2), "Lat/Vert"},
        {texts::agc(7), "Linked"},          {texts::mains(0), "Off"},
        {texts::mains(1), "Hum 100 Hz"},    {texts::mains(2), "Hum 120 Hz"},
        {texts::mains(-1), "Off"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.text, row.expected);
}

TEST(Parameters, FreshTextsAsTheHostShowsThem)
{
    OmbrathanePlugin plugin;
    // In host order, so entries 0 to 5 and 6 to 11 are the same six texts for sides A and B.
    const char* expected[] = {"4", "5.0",    "2",   "0.0 dB", "0.0",    "-6.2 V", "4",   "5.0",
                              "2", "0.0 dB", "0.0", "-6.2 V", "Linked", "Off",    "Off", "Off"};
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(plugin.parameterTable[i].parameter->getCurrentValueAsText(), expected[i]) << i;
}

// Typed text is read as the inverse of the shown text, so the missing sign and the 6.2 offset are
// undone: "4" means -4 dB, and "-6.2 V" means 0.
TEST(Parameters, TypedTextsGiveTheShownValue)
{
    OmbrathanePlugin plugin;
    struct Row
    {
        const juce::Identifier& id;
        const char* typed;
        float expected;
    };
    // Numbers beyond a range stop at its end: "25" is read as -25 and held at -20, and time "9" is
    // index 8, held at 5. The choices round to the nearest index, so "1.6" gives 2. Mains also
    // takes its frequencies, so "120" gives 2 by name, not as an index that is too large.
    const Row rows[] = {
        {ids::ombraInputA, "4", -4},
        {ids::ombraInputA, "4 dB", -4},
        {ids::ombraInputA, "-7", -7},
        {ids::ombraInputA, "0", 0},
        {ids::ombraInputB, "25", -20},
        {ids::ombraThresholdA, "7.5", 7.5f},
        {ids::ombraTimeA, "2", 1},
        {ids::ombraTimeA, "6", 5},
        {ids::ombraTimeB, "9", 5},
        {ids::ombraTimeB, "0", 0},
        {ids::ombraOutputA, "+3.5 dB", 3.5f},
        {ids::ombraOutputA, "3.5", 3.5f},
        {ids::ombraOutputB, "-2.0dB", -2},
        {ids::ombraBalA, "-0.3", -0.3f},
        {ids::ombraZeroA, "-6.2 V", 0},
        {ids::ombraZeroA, "-6.2", 0},
        {ids::ombraZeroB, "0.0 V", 6.2f},
        {ids::ombraZeroB, "-19.0 V", -12.8f},
        {ids::ombraLink, "Left/Right", 0},
        {ids::ombraLink, "linked", 1},
        {ids::ombraLink, "Lat/Vert", 2},
        {ids::ombraLink, " lat / vert ", 2},
        {ids::ombraMains, "Off", 0},
        {ids::ombraMains, "Hum 100 Hz", 1},
        {ids::ombraMains, "Hum 120 Hz", 2},
        {ids::ombraMains, "120", 2},
        {ids::ombraMains, "hum 100", 1},
        // The choices' plain index in any numeric form, and their names in any case.
        {ids::ombraLink, "0", 0},
        {ids::ombraLink, "0.0", 0},
        {ids::ombraLink, "2.0", 2},
        {ids::ombraLink, "+2", 2},
        {ids::ombraLink, "2e0", 2},
        {ids::ombraLink, " 1.0 ", 1},
        {ids::ombraLink, "1.6", 2},
        {ids::ombraLink, "7", 2},
        {ids::ombraLink, "-1", 0},
        {ids::ombraLink, "LEFT/RIGHT", 0},
        {ids::ombraLink, "LINKED", 1},
        {ids::ombraLink, "lat/VERT", 2},
        {ids::ombraMains, "0", 0},
        {ids::ombraMains, "0.0", 0},
        {ids::ombraMains, "1.0", 1},
        {ids::ombraMains, "2.0", 2},
        {ids::ombraMains, "2", 2},
        {ids::ombraMains, ".9", 1},
        {ids::ombraMains, "100.0", 1},
        {ids::ombraMains, "120 Hz", 2},
        {ids::ombraMains, "OFF", 0},
        {ids::ombraMains, "HUM 120 HZ", 2},
        {ids::ombraNoise, "On", 1},
        {ids::ombraNoise, "1", 1},
        {ids::ombraNoise, "TRUE", 1},
        {ids::bypass, "Off", 0},
        {ids::bypass, "0.0", 0},
        {ids::bypass, "no", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.id.toString().toStdString()) + " '" + row.typed + "'");
        auto& p = parameterFor(plugin, row.id);
        // getValueForText answers in normalised form and sets nothing, so the result is converted
        // back. The expected value goes through the same snapping, since a decimal such as -0.3f
        // may differ slightly from the float its step produces.
        EXPECT_FLOAT_EQ(p.convertFrom0to1(p.getValueForText(row.typed)),
                        p.getNormalisableRange().snapToLegalValue(row.expected));
    }
}

// A host that lets the user type a value and gets text it cannot read must leave the value alone,
// not jump to an end of the range or to whatever the text's missing number reads as.
TEST(Parameters, TypedTextWithNoNumberAndNoNameLeavesEveryParameter)
{
    // The value for unreadable text is the parameter's current one, so each parameter is first
    // moved to where a wrong reading would show.
    OmbrathanePlugin plugin;
    for (auto& entry : plugin.parameterTable)
    {
        auto* p = entry.parameter;
        // Away from the default and from 0; the choices and switches at their top, where
        // neither their default nor a text read as 0 lies.
        p->setValueNotifyingHost(
            entry.kind == ParameterKind::Float ? p->convertTo0to1(p->convertFrom0to1(0.7f)) : 1.0f);
        // Read back after setting, because a stepped parameter may hold a slightly different float
        // from the one it was given, and the comparison below is exact.
        const auto before = p->getValue();
        // "Hum" and "Hz" are pieces of the mains names that pick none of them; "e5" and "inf" look
        // like parts of numbers but must not be read as such.
        for (const char* typed : {"abc", "", "   ", "dB", "-", "+", ".", "Hum", "Hz", "x1", "e5", "V", "inf"})
            EXPECT_EQ(p->getValueForText(typed), before) << entry.id.toString() << " '" << typed << "'";
    }
}

TEST(Parameters, EveryShownTextReadsBackToItself)
{
    OmbrathanePlugin plugin;
    int checked = 0;
    for (auto& entry : plugin.parameterTable)
    {
        auto* p = entry.parameter;
        const auto& range = p->getNormalisableRange();
        // Every step of a stepped range, a fine grid of a continuous one.
        const auto step = range.interval > 0 ? range.interval : 0.01f;
        // Rounded because dividing by a step such as 0.1f need not give a whole number; truncating
        // could lose the top of the range.
        const auto steps = juce::roundToInt((range.end - range.start) / step);
        for (int k = 0; k <= steps; ++k)
        {
            const auto shown = p->getText(p->convertTo0to1(range.start + (float)k * step), 1024);
            const auto readBack = p->getText(p->getValueForText(shown), 1024);
            // "-0.0 dB" (just below 0) reads back as 0, which shows without the sign.
            const auto unsigned0 = shown.startsWith("-0.0") ? shown.substring(1) : shown;
            EXPECT_EQ(readBack, unsigned0) << entry.id.toString();
            ++checked;
        }
    }
    // Guards against loops that check almost nothing. Each output alone gives 4001 texts (40 dB in
    // steps of 0.01, both ends included).
    EXPECT_GT(checked, 5000);
}

// There is one fixed program: selecting another index or renaming it must change nothing, and
// indices out of range still get its name.
TEST(Processor, FrameFacts)
{
    OmbrathanePlugin plugin;
    EXPECT_EQ(plugin.getName(), "Ombrathane 670");
    EXPECT_EQ(plugin.getBusCount(true), 1);
    EXPECT_EQ(plugin.getBusCount(false), 1);
    EXPECT_EQ(plugin.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(plugin.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin.getChannelLayoutOfBus(true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ(plugin.getChannelLayoutOfBus(false, 0), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(plugin.getBus(true, 0)->isEnabled());
    EXPECT_FALSE(plugin.acceptsMidi());
    EXPECT_FALSE(plugin.producesMidi());
    EXPECT_EQ(plugin.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(plugin.hasEditor());
    EXPECT_EQ(plugin.getNumPrograms(), 1);
    EXPECT_EQ(plugin.getCurrentProgram(), 0);
    plugin.setCurrentProgram(3);
    EXPECT_EQ(plugin.getCurrentProgram(), 0);
    for (int index : {0, 5, -1})
        EXPECT_EQ(plugin.getProgramName(index), "Default");
    plugin.changeProgramName(0, "Other");
    EXPECT_EQ(plugin.getProgramName(0), "Default");
}

// Both processors are alive at once. The seed feeds the engine's tolerances and noise, so equal
// seeds would give two instances the same ones.
TEST(Processor, SeedsAreNonZeroAndDiffer)
{
    OmbrathanePlugin first, second;
    EXPECT_NE(first.getSeed(), 0);
    EXPECT_NE(second.getSeed(), 0);
    EXPECT_NE(first.getSeed(), second.getSeed());
}

// The factory returns a raw pointer that the caller owns, hence the unique_ptr.
TEST(Processor, FactoryMakesTheProcessor)
{
    std::unique_ptr<juce::AudioProcessor> made(createPluginFilter());
    ASSERT_NE(dynamic_cast<OmbrathanePlugin*>(made.get()), nullptr);
    EXPECT_EQ(made->getParameters().size(), 16);
}
