/*
 * Checks that theme JSON turns into a Theme record with the right values, and that unusable JSON
 * yields a message and no theme. The tests of whole themes take the built-in text as it stands, or
 * run it through parseEdited, which changes one fresh copy before handing it to parseTheme. The
 * tests of the built-in theme read the shared instance from builtInTheme and compare it with
 * tables written out here, so a change to the built-in text needs the same change in those tables.
 * The last test calls parseHexColour directly, since the colour strings of a theme follow the same
 * #rrggbb or #rrggbbaa form.
 */
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace
{
using brivane::Theme;

// Parses the text anew on each call. JUCE keeps JSON objects by reference, so edits made to one
// shared parse would show up in later cases.
juce::var builtInJson()
{
    return juce::JSON::parse(juce::String::fromUTF8(brivane::builtInThemeJson));
}

// Takes a const var but returns a mutable object: a var only refers to its DynamicObject, so a
// property set here changes the tree that the var came from. The var must hold an object, because
// the pointer is dereferenced without a check.
juce::DynamicObject& objectOf(const juce::var& v)
{
    return *v.getDynamicObject();
}

// fromString also accepts bare values, such as the 5 or "x" used by the cases below, where
// JSON::parse takes only an object or an array at the top.
juce::var parseJson(const char* text)
{
    return juce::JSON::fromString(text);
}

// Record position of a colour field, from the field's place in the record.
int positionOf(const Theme& theme, juce::Colour Theme::*field)
{
    // The subtraction counts whole juce::Colour objects: window gives 0, arrange gives 1. The
    // result is an index only while the colour fields stand directly one after another with window
    // first.
    return static_cast<int>(&(theme.*field) - &theme.window);
}

// Parses the built-in JSON after an edit; the theme is null exactly when error is set.
struct Parsed
{
    std::unique_ptr<Theme> theme;
    juce::String error;
};

// The edit receives the root by reference, so it can change a nested property or replace the root
// altogether, as the "number root" case does. The id "test" matters too: it becomes the theme's
// name when the JSON has none.
Parsed parseEdited(const std::function<void(juce::var&)>& edit)
{
    auto json = builtInJson();
    edit(json);
    // The error starts empty, so a test of a successful parse can check that nothing was written
    // to it.
    Parsed result;
    result.theme = brivane::parseTheme("test", json, result.error);
    return result;
}
} // namespace

TEST(Theme, BuiltInParsesWithoutMessage)
{
    // A non-empty start value shows that a successful parse leaves the caller's string alone; an
    // empty one could not be told from a string that had been cleared.
    juce::String error = "untouched";
    const auto theme = brivane::parseTheme("brivane", builtInJson(), error);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(error, "untouched");

    const auto* shared = brivane::builtInTheme();
    ASSERT_NE(shared, nullptr);
    // Compares pointers, not contents: repeated calls must hand out the same instance.
    EXPECT_EQ(shared, brivane::builtInTheme());
    EXPECT_EQ(shared->id, "brivane");
    EXPECT_EQ(shared->name, "Brivane");
}

// Works in two passes. The first checks the key table against the field order, the second looks up
// each key by name and checks both its position and its colour.
TEST(Theme, BuiltInColoursStandAtTheirRecordPositions)
{
    const auto* theme = brivane::builtInTheme();
    // The loop below uses colourCount to index colourKeys, so the count and the array length both
    // have to be 81 before it runs.
    ASSERT_EQ(Theme::colourCount, 81);
    static_assert(sizeof(Theme::colourKeys) / sizeof(Theme::colourKeys[0]) == 81);

    // Sets drop duplicates, so two keys that share a field, or a key listed twice, leave fewer
    // than 81 entries.
    std::set<int> positions;
    std::set<std::string> keys;
    for (int i = 0; i < Theme::colourCount; ++i)
    {
        // Each table entry pairs the JSON key with a pointer to the member that receives the
        // colour.
        const auto& [key, field] = Theme::colourKeys[i];
        const auto position = positionOf(*theme, field);
        positions.insert(position);
        keys.insert(key);

        // JSON order equals record order except that transportPlay, 25th in the text, is stored after
        // monitor.
        const auto expected = i < 24 ? i : i == 24 ? 27 : i <= 27 ? i - 1 : i;
        // Traced: i = 23 (solo) expects 23, i = 24 (transportPlay) expects 27, i = 25 to 27
        // (record, recordPrint, monitor) expect 24 to 26, and from i = 28 on the two orders agree
        // again.
        EXPECT_EQ(position, expected) << key;
    }
    EXPECT_EQ(positions.size(), 81u);
    EXPECT_EQ(keys.size(), 81u);
    // Pins the key that the exception in the formula above is about, so a reordered table fails
    // here by name.
    EXPECT_STREQ(Theme::colourKeys[24].key, "transportPlay");

    // Every colour of the built-in theme, in record order ("#rrggbbaa" keeps its alpha in the last pair).
    struct Case
    {
        const char* key;
        // Alpha comes first in this form and last in the JSON text: "#8e70de23" is stored as
        // 0x238e70de.
        juce::uint32 argb;
    };
    const Case cases[] = {
        {"window", 0xff161123},
        {"arrange", 0xff1f182f},
        {"sectionHeader", 0xff291f3b},
        {"control", 0xff3d2f54},
        {"controlHover", 0xff533f6e},
        {"border", 0xff483761},
        {"edge", 0xff82709e},
        {"subtleBorder", 0xff332747},
        {"well", 0xff0e0a18},
        {"text", 0xffdbd3ed},
        {"textBright", 0xffffffff},
        {"textDim", 0xffb1a9c5},
        {"panelText", 0xffd8d4e2},
        {"textDisabled", 0xff70628a},
        {"inputText", 0xfff1ebfe},
        {"statusText", 0xffcfccd6},
        {"accent", 0xff6a5ebf},
        {"accentHover", 0xff7c6ed1},
        {"focus", 0xfff59d08},
        {"selection", 0x238e70de},
        {"hover", 0x598e70de},
        {"meterHigh", 0xffff6b81},
        {"mute", 0xfffcae1e},
        {"solo", 0xffdc143c},
        {"record", 0xffff3b30},
        {"recordPrint", 0xff580d0a},
        {"monitor", 0xfff7841e},
        {"transportPlay", 0xff50c8a0},
        {"stripPlate", 0xff3d2f54},
        {"stripControl", 0xff1f182f},
        {"faderGroove", 0xff000000},
        {"faderCap", 0xff8776a7},
        {"masterFaderCap", 0xffc0483c},
        {"stripPlateSelected", 0xff63557e},
        {"stripJoint", 0xff000000},
        {"masterPlate", 0xff645975},
        {"effectPlate", 0xff372d46},
        {"channelPanel", 0xff504269},
        {"busPanel", 0xff5a4c74},
        {"vuFace", 0xffffffff},
        {"vuInk", 0xff1d1c1a},
        {"vuRed", 0xffb02a22},
        {"vuBezel", 0xff121110},
        {"vuReadout", 0xffd9d6cc},
        {"led", 0xffff00a7},
        {"ledBody", 0xff000000},
        {"ledGlint", 0xfffd4efd},
        {"ledHot", 0xffff00ff},
        {"eqRed", 0xffbb5d5d},
        {"eqGreen", 0xff5c8d5d},
        {"eqBlue", 0xff5c86ab},
        {"eqBrown", 0xff906e5f},
        {"eqGraph", 0xff120d1e},
        {"eqGrid", 0x17ffffff},
        {"eqCurve", 0xfff1ebfe},
        {"eqSpectrumPre", 0x12ffffff},
        {"eqSpectrumPost", 0x21ffffff},
        {"hoverOverlay", 0x12ffffff},
        {"pressOverlay", 0x2e000000},
        {"grooveShadow", 0x33000000},
        {"grooveLight", 0x24ffffff},
        {"meterCore", 0x33ffffff},
        {"shadow", 0xff000000},
        {"loudnessBar", 0xffd8d4e2},
        {"loudnessOver", 0xffc0604a},
        {"loudnessTarget", 0xfffcae1e},
        {"scopeCentre", 0xff4dffb0},
        {"scopeMiddle", 0xff3fc9e8},
        {"scopeRim", 0xffb27cff},
        {"pitchCurve", 0xfff1ebfe},
        {"pitchTarget", 0xff50c8a0},
        {"unvoicedHatch", 0xb3b1a9c5},
        {"scaleTone", 0x806a5ebf},
        {"tuneWarning", 0xffff6b81},
        {"warpShade", 0x14ffffff},
        {"followLine", 0x59f1ebfe},
        {"followWinner", 0xff50c8a0},
        {"followHeld", 0xfffcae1e},
        {"followGhost", 0x6650c8a0},
        {"followLoser", 0x73b1a9c5},
        {"followGuide", 0xff3fc9e8},
    };
    // A row added or left out stops the build, so the loop below cannot run past the table or miss
    // its end.
    static_assert(sizeof(cases) / sizeof(cases[0]) == 81);
    for (int position = 0; position < 81; ++position)
    {
        const auto& c = cases[position];
        // The keys are compared as std::string because comparing the char pointers would compare
        // addresses, not text.
        const auto key = std::find_if(std::begin(Theme::colourKeys), std::end(Theme::colourKeys),
                                      [&](const auto& k) { return std::string(k.key) == c.key; });
        // Stops the test before the end iterator is dereferenced by the next two checks.
        ASSERT_NE(key, std::end(Theme::colourKeys)) << c.key;
        // The row number is itself the expected position, so the rows of the table have to stay in
        // record order, with transportPlay after monitor.
        EXPECT_EQ(positionOf(*theme, key->field), position) << c.key;
        EXPECT_EQ((theme->*(key->field)).getARGB(), c.argb) << c.key;
    }

    // The JSON decimals end up as floats, hence the comparison with a few units of rounding
    // allowed. The first four values are also the defaults that LenientFieldsTakeTheirDefaults
    // expects for absent fields.
    EXPECT_FLOAT_EQ(theme->bevel.highlight, 0.06f);
    EXPECT_FLOAT_EQ(theme->bevel.shadow, 0.07f);
    EXPECT_FLOAT_EQ(theme->bevel.shade, 0.02f);
    EXPECT_FLOAT_EQ(theme->bevel.capHighlight, 0.12f);
    EXPECT_FLOAT_EQ(theme->bevel.cap, 0.05f);
}

TEST(Theme, BuiltInRampsAreSortedAndPalettesFormRows)
{
    const auto* theme = brivane::builtInTheme();

    // Strictly less, so two stops at the same level fail as well as stops out of order.
    for (const auto* ramp : {&theme->channel, &theme->master})
        for (size_t i = 1; i < ramp->size(); ++i)
            EXPECT_LT((*ramp)[i - 1].db, (*ramp)[i].db);

    // Asserted before front() and back() are used, which need a ramp with at least one stop.
    ASSERT_EQ(theme->channel.size(), 4u);
    // The lowest stop sits at minus infinity, so there is no finite level beneath the first stop
    // of the ramp. isinf alone accepts either sign, hence the second condition.
    EXPECT_TRUE(std::isinf(theme->channel.front().db) && theme->channel.front().db < 0);
    EXPECT_EQ(theme->channel.front().below, theme->channel.front().above);
    // 0.0 is exact in binary and can be compared directly. The -12.6 of the master ramp is not, so
    // that check allows for rounding.
    EXPECT_EQ(theme->channel.back().db, 0.0);
    EXPECT_EQ(theme->channel.back().below.getARGB(), 0xffffc800u);
    EXPECT_EQ(theme->channel.back().above.getARGB(), 0xfff7e200u);

    ASSERT_EQ(theme->master.size(), 11u);
    EXPECT_DOUBLE_EQ(theme->master[5].db, -12.6);
    EXPECT_EQ(theme->master[5].below.getARGB(), 0xffc8b0f8u);
    EXPECT_EQ(theme->master[5].above.getARGB(), 0xffd0a8e8u);
    EXPECT_EQ(theme->master.back().above.getARGB(), 0xffffff00u);

    const char* families[] = {"Yellow", "Orange", "Red",  "Purple", "Violet",
                              "Blue",   "Cyan",   "Teal", "Green",  "Lime"};
    // Both sizes are asserted first because the loops index up to 49 in the track palette and up
    // to 9 in the group palette.
    ASSERT_EQ(theme->trackPalette.size(), 50u);
    ASSERT_EQ(theme->groupPalette.size(), 10u);
    EXPECT_EQ(theme->trackPaletteRowLength, 5);
    for (int row = 0; row < 10; ++row)
    {
        // Each row holds one family, with its shades numbered from 1. Row 3 and shade 2 give index
        // 3 * 5 + 2 = 17, which must be named "Purple 3".
        for (int shade = 0; shade < 5; ++shade)
            EXPECT_EQ(theme->trackPalette[(size_t)(row * 5 + shade)].name,
                      juce::String(families[row]) + " " + juce::String(shade + 1));
        // The group palette has one entry for each row of the track palette, in the same family
        // order.
        EXPECT_EQ(theme->groupPalette[(size_t)row].name, juce::String(families[row]) + " Group");
    }
    // The ends of the palettes are "Yellow 1", "Lime 5" and "Lime Group"; checking their colours
    // ties the names to the right values.
    EXPECT_EQ(theme->trackPalette.front().colour.getARGB(), 0xfff4d337u);
    EXPECT_EQ(theme->trackPalette.back().colour.getARGB(), 0xffe6d744u);
    EXPECT_EQ(theme->groupPalette.back().colour.getARGB(), 0xff303712u);
}

// Each case damages JSON that is otherwise valid, so the message has to come from that edit. The
// complete text is compared, which makes the wording part of what parseTheme promises.
TEST(Theme, MalformedTextsGiveTheirMessageAndNoTheme)
{
    // These helpers return the edit instead of running it. The inner lambda captures by value,
    // because it is called later, in the loop, when the helper's own parameters are gone.
    const auto setColour = [](const char* key, juce::var value)
    { return [=](juce::var& j) { objectOf(j["colors"]).setProperty(key, value); }; };
    // Replaces a whole top-level property, so nothing of the built-in value under that key
    // remains.
    const auto setRoot = [](const char* key, const char* json)
    { return [=](juce::var& j) { objectOf(j).setProperty(key, parseJson(json)); }; };
    // Changes one ramp and leaves the other valid, so the message has to name the ramp that was
    // edited.
    const auto setRamp = [](const char* ramp, const char* json)
    { return [=](juce::var& j) { objectOf(j["meters"]).setProperty(ramp, parseJson(json)); }; };

    struct Case
    {
        // Only used to label a failure, since many cases expect the same message.
        const char* what;
        std::function<void(juce::var&)> edit;
        const char* message;
    };
    // Some messages cover several causes: a "colors" that is no object reads the same as one
    // without "window", and a palette that is absent, empty or no array counts as empty. A "?"
    // stands in for an entry's missing name. The level of a bad stop is printed as the JSON gave
    // it, -18 or -inf, so the last case, which has no level, ends up with two spaces before "dB".
    const Case cases[] = {
        {"array root", [](juce::var& j) { j = parseJson("[1, 2]"); }, "not a JSON object"},
        {"number root", [](juce::var& j) { j = 3; }, "not a JSON object"},
        {"void root", [](juce::var& j) { j = juce::var(); }, "not a JSON object"},
        {"no colors", [](juce::var& j) { objectOf(j).removeProperty("colors"); },
         "missing colour \"window\""},
        {"colors not an object", setRoot("colors", "[\"#000000\"]"), "missing colour \"window\""},
        {"first key missing before a bad one",
         [](juce::var& j)
         {
             objectOf(j["colors"]).removeProperty("window");
             // "red" would be an error of its own, but window comes first in the key table and
             // edge seventh. The expected message shows that the first failing key is the one
             // reported.
             objectOf(j["colors"]).setProperty("edge", "red");
         },
         "missing colour \"window\""},
        {"number for window", setColour("window", 5), "colour \"window\" is not #rrggbb or #rrggbbaa"},
        {"six digits after #", setColour("arrange", "#12345"),
         "colour \"arrange\" is not #rrggbb or #rrggbbaa"},
        {"eight digits after #", setColour("text", "#1234567"),
         "colour \"text\" is not #rrggbb or #rrggbbaa"},
        {"no #", setColour("focus", "161123"), "colour \"focus\" is not #rrggbb or #rrggbbaa"},
        {"not hex", setColour("transportPlay", "#12g456"),
         "colour \"transportPlay\" is not #rrggbb or #rrggbbaa"},
        {"last key empty", setColour("followGuide", ""),
         "colour \"followGuide\" is not #rrggbb or #rrggbbaa"},
        {"track entry without color", setRoot("trackPalette", R"([{"name": "Dusk"}])"),
         "trackPalette entry \"Dusk\" has no valid color"},
        {"track entry without name", setRoot("trackPalette", R"([{"color": "#zzzzzz"}])"),
         "trackPalette entry \"?\" has no valid color"},
        {"track entry not an object", setRoot("trackPalette", "[7]"),
         "trackPalette entry \"?\" has no valid color"},
        {"empty track palette", setRoot("trackPalette", "[]"), "trackPalette is empty"},
        {"track palette not an array", setRoot("trackPalette", R"({"a": 1})"), "trackPalette is empty"},
        {"no track palette", [](juce::var& j) { objectOf(j).removeProperty("trackPalette"); },
         "trackPalette is empty"},
        {"group entry without color", setRoot("groupPalette", R"([{"name": "Night"}])"),
         "groupPalette entry \"Night\" has no valid color"},
        {"no master ramp", [](juce::var& j) { objectOf(j["meters"]).removeProperty("master"); },
         "meters.channel and meters.master are required"},
        {"no meters", [](juce::var& j) { objectOf(j).removeProperty("meters"); },
         "meters.channel and meters.master are required"},
        {"meters not an object", setRoot("meters", "[]"), "meters.channel and meters.master are required"},
        {"empty master ramp", setRamp("master", "[]"), "meters.master: meter needs at least one stop"},
        {"channel ramp not an array", setRamp("channel", "\"x\""),
         "meters.channel: meter needs at least one stop"},
        {"stop without colours", setRamp("channel", R"([{"db": -18}])"),
         "meters.channel: meter stop at -18 dB needs \"color\" or \"below\" and \"above\""},
        {"stop with a bad above",
         setRamp("master", R"([{"db": "-inf", "below": "#000000", "above": "#00"}])"),
         "meters.master: meter stop at -inf dB needs \"color\" or \"below\" and \"above\""},
        {"stop without db or colours", setRamp("master", "[{}]"),
         "meters.master: meter stop at  dB needs \"color\" or \"below\" and \"above\""},
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseEdited(c.edit);
        // EXPECT and not ASSERT, so one failing case does not hide the results of those after it.
        EXPECT_EQ(parsed.theme, nullptr) << c.what;
        EXPECT_EQ(parsed.error, c.message) << c.what;
    }
}

TEST(Theme, LenientFieldsTakeTheirDefaults)
{
    {
        const auto parsed = parseEdited(
            [](juce::var& j)
            {
                // Replaces the entire bevel object, so the other four values are absent and must
                // come from the defaults, while cap must be read from the JSON.
                objectOf(j).setProperty("bevel", parseJson(R"({"cap": 0.5})"));
                objectOf(j).removeProperty("groupPalette");
                objectOf(j).removeProperty("name");
                // A key that the parser does not know must not make it fail.
                objectOf(j).setProperty("unknownKey", 1);
            });
        ASSERT_NE(parsed.theme, nullptr) << parsed.error;
        EXPECT_TRUE(parsed.error.isEmpty());
        // Without a name in the JSON, the id given to parseTheme by parseEdited is used.
        EXPECT_EQ(parsed.theme->name, "test");
        // An absent group palette is accepted and left empty, whereas an absent track palette is
        // an error.
        EXPECT_TRUE(parsed.theme->groupPalette.empty());
        EXPECT_FLOAT_EQ(parsed.theme->bevel.cap, 0.5f);
        EXPECT_FLOAT_EQ(parsed.theme->bevel.highlight, 0.06f);
        EXPECT_FLOAT_EQ(parsed.theme->bevel.shadow, 0.07f);
        EXPECT_FLOAT_EQ(parsed.theme->bevel.shade, 0.02f);
        EXPECT_FLOAT_EQ(parsed.theme->bevel.capHighlight, 0.12f);
    }
    {
        const auto parsed = parseEdited(
            [](juce::var& j)
            {
                // The stops are given in the order -6, -inf, 0 and must come out sorted. The
                // spaces around "-inf" must be ignored, and in the last stop "color" sets both
                // sides before "above" replaces one of them, giving red below and green above.
                objectOf(j["meters"]).setProperty("channel", parseJson(R"([{"db": -6, "color": "#ffffff"},
                                                           {"db": " -inf ", "color": "#000000"},
                                                           {"db": 0, "color": "#ff0000", "above": "#00ff00"}])"));
                // A stop without "db" is accepted as long as it has its colour, and its level
                // becomes 0.
                objectOf(j["meters"]).setProperty("master", parseJson(R"([{"color": "#123456"}])"));
            });
        ASSERT_NE(parsed.theme, nullptr) << parsed.error;
        const auto& ramp = parsed.theme->channel;
        ASSERT_EQ(ramp.size(), 3u);
        // Infinity equals itself exactly, so a plain comparison is enough.
        EXPECT_EQ(ramp[0].db, -std::numeric_limits<double>::infinity());
        EXPECT_EQ(ramp[1].db, -6.0);
        EXPECT_EQ(ramp[2].db, 0.0);
        EXPECT_EQ(ramp[2].below.getARGB(), 0xffff0000u);
        EXPECT_EQ(ramp[2].above.getARGB(), 0xff00ff00u);
        EXPECT_EQ(parsed.theme->master.at(0).db, 0.0);
    }

    struct RowCase
    {
        // A null pointer means that the property is removed, which differs from setting it to some
        // value.
        const char* json;
        int expected;
    };
    // The track palette has 50 entries. 5 and 10 divide it evenly and are kept; 3 would leave a
    // short last row, and 0 and -1 are no lengths, so these fall back to 50, a single row, as does
    // an absent property.
    const RowCase rows[] = {{"5", 5}, {"10", 10}, {"3", 50}, {"0", 50}, {"-1", 50}, {nullptr, 50}};
    for (const auto& row : rows)
    {
        const auto parsed = parseEdited(
            [&](juce::var& j)
            {
                if (row.json == nullptr)
                    objectOf(j).removeProperty("trackPaletteRowLength");
                else
                    objectOf(j).setProperty("trackPaletteRowLength", parseJson(row.json));
            });
        ASSERT_NE(parsed.theme, nullptr);
        EXPECT_EQ(parsed.theme->trackPaletteRowLength, row.expected) << (row.json ? row.json : "absent");
    }
}

// Covers both results of parseHexColour: the returned flag and what happens to the output
// argument.
TEST(Theme, HexColourTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        // Looked at only when ok is true.
        juce::uint32 argb;
    };
    // Six digits get an alpha of ff, and with eight the last pair moves to the front. Space around
    // the text is ignored, but a space inside it is not: "# 12345" has six characters after the #
    // and still fails. "#00000000" succeeds with the value 0, so only the flag tells success from
    // failure.
    const Case cases[] = {
        {"#161123", true, 0xff161123},
        {"#8e70de23", true, 0x238e70de},
        {"#8E70DE23", true, 0x238e70de},
        {"  #AbCdEf\n", true, 0xffabcdef},
        {"#00000000", true, 0x00000000},
        {"161123", false, 0},
        {"#123456a", false, 0},
        {"#12345", false, 0},
        {"#1234567890", false, 0},
        {"#12345g", false, 0},
        {"#", false, 0},
        {"", false, 0},
        {"# 12345", false, 0},
    };
    for (const auto& c : cases)
    {
        // A marker that no row expects as a colour, so a write to the output on a failed parse
        // becomes visible.
        juce::uint32 out = 0xdeadbeef;
        EXPECT_EQ(brivane::parseHexColour(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.argb : 0xdeadbeef) << c.text;
    }
}
