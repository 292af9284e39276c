/*
 * Tests the byte format of a saved state and what loading a good, odd or damaged one does to an
 * instance. A block is four magic bytes, a four byte length with the low byte first, XML text with
 * one attribute per parameter and the seed, and a closing zero. Most tests build or alter such a
 * block, load it, and compare the values, seed and tree with what they should be. A refused block
 * has to leave all three exactly as they were, and an accepted one also brings the tree up to
 * date. Parameters are addressed by index throughout, so the order of the names below has to agree
 * with the plugin's parameter table.
 */
#include "PluginTestSupport.h"
#include "plugin/SeedText.h"
#include "support/DamagedStates.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// The ends of the seed's range: both must survive saving, and seed text beyond them is clamped to
// them.
constexpr auto lowest64 = std::numeric_limits<int64_t>::min();
constexpr auto highest64 = std::numeric_limits<int64_t>::max();

// The order in which the attributes are written. The same index picks a value in a snapshot, so 12
// is the link and 15 the bypass; a new order here means new indices in the tables of
// DamagedAndUnusualBlocks.
const char* const attributeOrder[] = {"ombraInputA", "ombraThresholdA", "ombraTimeA",  "ombraOutputA",
                                      "ombraBalA",   "ombraZeroA",      "ombraInputB", "ombraThresholdB",
                                      "ombraTimeB",  "ombraOutputB",    "ombraBalB",   "ombraZeroB",
                                      "ombraLink",   "ombraMains",      "ombraNoise",  "bypass"};

juce::MemoryBlock stateOf(OmbrathanePlugin& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation(block);
    return block;
}

// Reads the values in their own units, in table order, not as normalised positions from 0 to 1.
std::array<float, 16> valuesOf(OmbrathanePlugin& plugin)
{
    std::array<float, 16> values{};
    for (size_t i = 0; i < 16; ++i)
        values[i] = plainOf(plugin, plugin.parameterTable[i].id);
    return values;
}

// Everything a load may change: the sixteen values, the seed and the tree.
struct Snapshot
{
    std::array<float, 16> values{};
    int64_t seed = 0;
    // Kept as var, not float, so that a property's type and its absence can be compared along with
    // its number.
    std::array<juce::var, 16> tree{};

    static Snapshot of(OmbrathanePlugin& plugin)
    {
        Snapshot s;
        s.values = valuesOf(plugin);
        s.seed = plugin.getSeed();
        // A property that the tree does not have reads as a void var, so a load that adds one is
        // noticed.
        for (size_t i = 0; i < 16; ++i)
            s.tree[i] = plugin.stockTree.getProperty(plugin.parameterTable[i].id);
        return s;
    }

    bool operator==(const Snapshot& other) const
    {
        // var::equals treats an int 1 and a double 1.0 as equal, so the type is compared
        // separately.
        for (size_t i = 0; i < 16; ++i)
            if (!tree[i].equals(other.tree[i]) || tree[i].isDouble() != other.tree[i].isDouble())
                return false;
        return values == other.values && seed == other.seed;
    }
};

// Compares the same things as operator== but names each parameter that differs. Keep the two in
// step: the test of cuts relies on operator== and the others on this.
void expectSame(const Snapshot& actual, const Snapshot& expected)
{
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(actual.values[i], expected.values[i]) << attributeOrder[i];
        EXPECT_TRUE(actual.tree[i].equals(expected.tree[i]))
            << attributeOrder[i] << " tree " << actual.tree[i].toString() << " vs "
            << expected.tree[i].toString();
        EXPECT_EQ(actual.tree[i].isDouble(), expected.tree[i].isDouble()) << attributeOrder[i];
    }
    EXPECT_EQ(actual.seed, expected.seed);
}

// Builds the exact text a fresh instance saves. The values stand in attributeOrder, the seed comes
// last, and a single space separates the XML header from the element. A changed default has to be
// changed here too.
std::string defaultText(const std::string& seed)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <ORVELD";
    const char* values[] = {"-4.0", "5.0", "1.0", "0.0", "0.0", "0.0", "-4.0", "5.0",
                            "1.0",  "0.0", "0.0", "0.0", "1.0", "0.0", "0.0",  "0.0"};
    for (size_t i = 0; i < 16; ++i)
        text += std::string(" ") + attributeOrder[i] + "=\"" + values[i] + "\"";
    return text + " seed=\"" + seed + "\"/>";
}
} // namespace

TEST(SavedState, GoldenBytesOfAFreshInstance)
{
    struct Row
    {
        int64_t seed;
        const char* text;
    };
    for (const auto& row : {Row{123, "123"}, Row{-5, "-5"}, Row{lowest64, "-9223372036854775808"},
                            Row{highest64, "9223372036854775807"}})
    {
        SCOPED_TRACE(row.text);
        OmbrathanePlugin plugin;
        setSeed(plugin, row.seed);
        ASSERT_EQ(plugin.getSeed(), row.seed);

        const auto block = stateOf(plugin);
        const auto text = defaultText(row.text);
        // The 9 bytes around the text are 4 of magic, 4 of length and the closing zero.
        ASSERT_EQ(block.getSize(), text.size() + 9);
        const auto* bytes = static_cast<const uint8_t*>(block.getData());
        EXPECT_EQ(bytes[0], 'V');
        EXPECT_EQ(bytes[1], 'C');
        EXPECT_EQ(bytes[2], '2');
        EXPECT_EQ(bytes[3], '!');
        // Each byte is widened to unsigned before the shift; as an int, a top byte of 128 or more
        // shifted by 24 would not fit.
        const auto length = (uint32_t)bytes[4] | (uint32_t)bytes[5] << 8 | (uint32_t)bytes[6] << 16 |
                            (uint32_t)bytes[7] << 24;
        // The stored length covers the text without its closing zero, hence 9 less than the block
        // and not 8.
        EXPECT_EQ(length, block.getSize() - 9);
        EXPECT_EQ(textOf(block), text);
        EXPECT_EQ(bytes[block.getSize() - 1], 0);
    }
}

TEST(SavedState, NumbersAreWrittenAsJuceSerialisesDoubles)
{
    OmbrathanePlugin plugin;
    setPlain(plugin, ids::ombraThresholdA, 2.5f);
    setPlain(plugin, ids::ombraZeroA, -12.8f);
    setPlain(plugin, ids::ombraTimeB, 4.0f);
    setPlain(plugin, ids::ombraNoise, 1.0f);
    const auto text = textOf(stateOf(plugin));
    EXPECT_NE(text.find("ombraThresholdA=\"2.5\""), std::string::npos) << text;
    // -12.8 has no exact float. The nearest one, widened to double, prints with these digits,
    // while 2.5 and 4 are exact and whole numbers keep their ".0".
    EXPECT_NE(text.find("ombraZeroA=\"-12.80000019073486\""), std::string::npos) << text;
    EXPECT_NE(text.find("ombraTimeB=\"4.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("ombraNoise=\"1.0\""), std::string::npos) << text;
}

TEST(SavedState, RoundTrips)
{
    // A fixed seed repeats the same fifty settings on each run, so a failure can be reproduced.
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial)
    {
        OmbrathanePlugin source, copy;
        // Random normalised positions; each parameter turns its own into a value in its range.
        for (auto& entry : source.parameterTable)
            entry.parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0, 1)(random));

        const auto block = stateOf(source);
        loadState(copy, block);
        // Compared without a tolerance: the text has to carry enough digits to give back the same
        // float.
        EXPECT_EQ(valuesOf(copy), valuesOf(source));
        EXPECT_EQ(copy.getSeed(), source.getSeed());
        EXPECT_EQ(stateOf(copy), block); // save, load, save: the same bytes

        const auto before = Snapshot::of(copy);
        loadState(copy, block); // a second load changes nothing
        expectSame(Snapshot::of(copy), before);
        // After a load the tree holds what the parameters hold.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_TRUE(before.tree[i].equals(copy.parameterTable[i].plainValue()));
    }
}

// Leading white space and one sign are accepted, then digits up to the first other character, so
// "1e40" gives 1 and "- 5" gives 0. Too large a number is clamped: 9223372036854775808 is one
// above the highest and reads as the highest. The padded 123 shows that the value decides this,
// not the number of digits.
TEST(SavedState, SeedTextReadsLikeStrtoll)
{
    struct Row
    {
        const char* text;
        int64_t expected;
    };
    const Row rows[] = {
        {"0", 0},
        {"12", 12},
        {"+12", 12},
        {"-12", -12},
        {"  \t\n42", 42},
        {"-42xyz", -42},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"1e40", 1},
        {"12.9", 12},
        {"9223372036854775807", highest64},
        {"9223372036854775808", highest64},
        {"99999999999999999999999", highest64},
        {"-9223372036854775808", lowest64},
        {"-9223372036854775809", lowest64},
        {"-99999999999999999999999", lowest64},
        {"000000000000000000000000123", 123},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(readSeedText(row.text), row.expected) << row.text;
        // Checked against the library as well, so a wrong expectation in the table cannot go
        // unnoticed.
        EXPECT_EQ(readSeedText(row.text), (int64_t)std::strtoll(row.text, nullptr, 10)) << row.text;
    }
}

namespace
{
// A block and what loading it must do. The change edits a snapshot taken before the load and needs
// to touch only the seed and the values; the loop at the end of the test works out the tree.
struct DamagedRow
{
    const char* name;
    juce::MemoryBlock block;
    std::function<void(Snapshot&)> change; // null: nothing at all changes, not even the tree
};

// Takes the block by value, so the valid block it is made from stays intact for the other rows.
juce::MemoryBlock withByte(juce::MemoryBlock block, size_t index, uint8_t value)
{
    static_cast<uint8_t*>(block.getData())[index] = value;
    return block;
}

// Rewrites bytes 4 to 7, low byte first, and leaves the text alone, so header and data can be made
// to disagree. 0x80000000 becomes 0, 0, 0, 128.
juce::MemoryBlock withLength(juce::MemoryBlock block, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        static_cast<uint8_t*>(block.getData())[4 + i] = (uint8_t)(length >> (8 * i));
    return block;
}

juce::MemoryBlock prefix(const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock(block.getData(), size);
}

// Wraps the attributes in one closed element. No seed is added, so a row that does not write one
// tests a missing seed.
std::string xml(const std::string& attributes, const std::string& tag = "ORVELD")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>";
}
} // namespace

TEST(SavedState, DamagedAndUnusualBlocks)
{
    // A full state to load: seed 99, input A -10, threshold A 7.5, time A 3, link 2.
    OmbrathanePlugin donor;
    setSeed(donor, 99);
    setPlain(donor, ids::ombraInputA, -10.0f);
    setPlain(donor, ids::ombraThresholdA, 7.5f);
    setPlain(donor, ids::ombraTimeA, 3.0f);
    setPlain(donor, ids::ombraLink, 2.0f);
    const auto valid = stateOf(donor);
    const auto loadedAll = [](Snapshot& s)
    {
        s.seed = 99;
        // The values in attributeOrder. Those the donor left at their defaults count too: balance
        // A is saved as 0 and must replace the 2.5 of the instance that loads.
        s.values = {-10, 7.5f, 3, 0, 0, 0, -4, 5, 1, 0, 0, 0, 2, 0, 0, 0};
    };
    // For rows where input A is read as -8. A seed of 0 stands for "keeps the seed it had". The
    // inner lambda captures the seed by value because it is called after this one has returned.
    const auto seedAndFirst = [](int64_t seed)
    {
        return [seed](Snapshot& s)
        {
            if (seed != 0)
                s.seed = seed;
            s.values[0] = -8;
        };
    };

    std::vector<DamagedRow> rows;
    // Up to 8 bytes there is a header at most and no text.
    for (size_t size = 0; size <= 8; ++size)
        rows.push_back({"short", prefix(valid, size), nullptr});
    rows.push_back({"wrong magic", withByte(valid, 0, 'W'), nullptr});
    rows.push_back({"length 0", withLength(valid, 0), nullptr});
    // Compare "length far beyond the data" further down: 2^30 also exceeds the data but must load
    // in full, while 2^31 must load nothing.
    rows.push_back({"length beyond 2^31", withLength(valid, 0x80000000u), nullptr});
    rows.push_back({"malformed xml", wrapText("<?xml version=\"1.0\"?> <ORVELD ombraInputA=\"-8"), nullptr});
    rows.push_back({"not xml", wrapText("hello"), nullptr});
    rows.push_back({"empty text with length", wrapText(""), nullptr});
    rows.push_back({"nine bytes, only a terminator", withLength(wrapText(" "), 1), nullptr});
    {
        // Found by the fuzzer: invalid UTF-8 inside a DOCTYPE made JUCE's reader copy a string
        // of negative length.
        juce::MemoryOutputStream decoded;
        juce::Base64::convertFromBase64(
            decoded,
            "VkMyIVYBLgA8IURPQ1RZUEUNDY0NDQ0NDQ0NDQ0NDQ0+DQ0NYQ0NDQ0NDQ0NATw/ZW5jDQ1BDQ0NDQ0NDQ0NDQ0NDQ0NSP8N"
            "DQ0NDQ0NDQ0NDQ0NDT4NDWENDQ0NDQ0NDQ0NDQ0NDQ14DQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NSA0N"
            "DQ0NDQ0NDQ0NDQ0NPg0NDWENDQ0NDQ0NDQE8P2VuYw0NDQ0NVGk=");
        // Checks that the text decoded completely; a shorter block would no longer test the same
        // thing.
        ASSERT_EQ(decoded.getDataSize(), 182u);
        rows.push_back({"invalid UTF-8 in a DOCTYPE", decoded.getMemoryBlock(), nullptr});
    }
    // The byte 0xff never occurs in UTF-8. Input A starts with a readable -8, yet the whole block
    // has to be refused.
    rows.push_back({"invalid UTF-8 in a value", wrapText(xml("ombraInputA=\"-8\xff\"")), nullptr});
    // 0x8d can only continue a character, and here none was begun. Bad text in an attribute that
    // nobody reads still refuses the block.
    rows.push_back({"lone continuation byte", wrapText(xml("ombraInputA=\"-8\" x=\"\x8d\"")), nullptr});
    rows.push_back(
        {"valid UTF-8 beyond ASCII", wrapText(xml("ombraInputA=\"-8\" name=\"\xc3\xa9\"")), seedAndFirst(0)});
    // Also found by the fuzzer: a hex reference cut off by the end of the text made JUCE's reader
    // step over the terminator.
    rows.push_back({"reference cut off at the end", wrapText("<?xml version=\"1.0\"?> <A>&#x00"), nullptr});
    rows.push_back({"reference cut off in a value", wrapText(xml("ombraInputA=\"&#x2d")), nullptr});
    rows.push_back({"broken reference in a value", wrapText(xml("ombraInputA=\"-8\" x=\"&#xZ;\"")), nullptr});
    // Code 45 is the minus sign, so the value reads as -8: a complete reference is resolved, not
    // refused.
    rows.push_back(
        {"complete references", wrapText(xml("ombraInputA=\"&#45;8\" x=\"&#x41;&amp;\"")), seedAndFirst(0)});
    // Also found by the fuzzer: JUCE's reader parses an unknown entity again as XML up to the next
    // ";", and the reference in that copy has lost its ";".
    rows.push_back({"unknown entity holding markup", wrapText("<ORVELD>&<b>&#x41;</ORVELD>"), nullptr});
    rows.push_back({"unknown entity holding markup, with values",
                    wrapText("<ORVELD ombraInputA=\"-8\">&<b>&#x41;</ORVELD>"), nullptr});
    // This name belongs to HTML; XML itself defines only the five entities used in the accepted
    // row below.
    rows.push_back({"unknown entity in a value", wrapText(xml("ombraInputA=\"-8\" x=\"&nbsp;\"")), nullptr});
    rows.push_back({"bare ampersand in a value", wrapText(xml("ombraInputA=\"-8\" x=\"a & b\"")), nullptr});
    rows.push_back({"entity without its ;", wrapText(xml("ombraInputA=\"-8\" x=\"&amp\"")), nullptr});
    // Entity names are case sensitive, so the capitals make it an unknown one.
    rows.push_back({"entity in capitals", wrapText(xml("ombraInputA=\"-8\" x=\"&AMP;\"")), nullptr});
    rows.push_back({"ampersand ending the text", wrapText("<ORVELD ombraInputA=\"-8\"/>&"), nullptr});
    rows.push_back({"the five entities of XML",
                    wrapText(xml("ombraInputA=\"-8\" x=\"&amp;&lt;&gt;&quot;&apos;\"")), seedAndFirst(0)});
    rows.push_back({"valid", valid, loadedAll});
    rows.push_back({"length far beyond the data", withLength(valid, 1u << 30), loadedAll});
    // The closing zero is written when saving but not required when loading.
    rows.push_back({"no terminator", prefix(valid, valid.getSize() - 1), loadedAll});
    // The name of the root element is not checked.
    rows.push_back(
        {"another root tag", wrapText(xml("ombraInputA=\"-8\" seed=\"5\"", "OTHER")), seedAndFirst(5)});
    // A seed of 0 counts as no seed, so the instance keeps 777. Letters read as 0 and end the same
    // way.
    rows.push_back({"seed 0", wrapText(xml("ombraInputA=\"-8\" seed=\"0\"")), seedAndFirst(0)});
    rows.push_back({"seed letters", wrapText(xml("ombraInputA=\"-8\" seed=\"abc\"")), seedAndFirst(0)});
    rows.push_back({"seed missing", wrapText(xml("ombraInputA=\"-8\"")), seedAndFirst(0)});
    rows.push_back({"seed +12", wrapText(xml("ombraInputA=\"-8\" seed=\"+12\"")), seedAndFirst(12)});
    rows.push_back({"seed 1e40", wrapText(xml("ombraInputA=\"-8\" seed=\"1e40\"")), seedAndFirst(1)});
    rows.push_back({"seed beyond 64 bits", wrapText(xml("ombraInputA=\"-8\" seed=\"123456789012345678901\"")),
                    seedAndFirst(highest64)});
    rows.push_back({"seed below 64 bits", wrapText(xml("ombraInputA=\"-8\" seed=\"-123456789012345678901\"")),
                    seedAndFirst(lowest64)});
    // Values out of range are clamped, not refused: 5.0 ends at 0, the time index 9 at 5 and the
    // threshold -3 at 0.
    rows.push_back({"input above its range", wrapText(xml("ombraInputA=\"5.0\"")),
                    [](Snapshot& s) { s.values[0] = 0; }});
    rows.push_back(
        {"time index beyond", wrapText(xml("ombraTimeA=\"9\"")), [](Snapshot& s) { s.values[2] = 5; }});
    rows.push_back({"negative threshold", wrapText(xml("ombraThresholdB=\"-3\"")),
                    [](Snapshot& s) { s.values[7] = 0; }});
    // 1e40 is beyond the largest float, about 3.4e38. That one attribute is skipped and keeps its
    // value, while the mains setting beside it still loads.
    rows.push_back({"1e40 is no float", wrapText(xml("ombraOutputA=\"1e40\" ombraMains=\"2\"")),
                    [](Snapshot& s) { s.values[13] = 2; }});
    // Neither is a finite number, so both outputs keep their values, output B the 4 set just
    // before the load; only the link changes.
    rows.push_back({"nan and inf",
                    wrapText(xml("ombraOutputA=\"nan\" ombraOutputB=\"-inf\" ombraLink=\"0\"")),
                    [](Snapshot& s) { s.values[12] = 0; }});
    // Text that is no number reads as 0, unlike nan above. The instance starts with 2.5 and -6 in
    // these two, so the zeros show.
    rows.push_back({"abc reads as 0", wrapText(xml("ombraBalA=\"abc\" ombraInputB=\"abc\"")),
                    [](Snapshot& s) { s.values[4] = 0, s.values[6] = 0; }});
    // Attribute names are case sensitive: "Bypass" is as unknown as "foo", and the bypass stays
    // off.
    rows.push_back(
        {"unknown attributes", wrapText(xml("foo=\"3\" ombraInputA=\"-8\" Bypass=\"1\"")), seedAndFirst(0)});
    // A switch given 0.7 has to come out fully on, as 1.
    rows.push_back({"switches from numbers", wrapText(xml("ombraNoise=\"0.7\" bypass=\"1\"")),
                    [](Snapshot& s) { s.values[14] = 1, s.values[15] = 1; }});
    // A state is one element without children: JUCE's reader recurses once per nesting level and
    // overflows the stack of the thread that loads.
    rows.push_back({"deep nesting", wrapText(deeplyNestedText(200000, NestEnd::open)), nullptr});
    rows.push_back({"deep nesting, closed", wrapText(deeplyNestedText(200000, NestEnd::allClosed)), nullptr});
    rows.push_back(
        {"deep nesting under one end tag", wrapText(deeplyNestedText(200000, NestEnd::oneEndTag)), nullptr});
    rows.push_back({"a child element",
                    wrapText("<ORVELD ombraZeroB=\"6.2\"><ombraZeroA>1</ombraZeroA></ORVELD>"), nullptr});
    rows.push_back(
        {"an empty child after text", wrapText("<ORVELD ombraZeroB=\"6.2\">text<b/></ORVELD>"), nullptr});
    rows.push_back({"a second element after it", wrapText(xml("ombraInputA=\"-8\"") + "<ORVELD/>"), nullptr});
    rows.push_back({"text after it", wrapText(xml("ombraInputA=\"-8\"") + " x"), nullptr});
    // XML would allow a comment here, but after the element only white space is accepted.
    rows.push_back({"a comment after it", wrapText(xml("ombraInputA=\"-8\"") + "<!-- -->"), nullptr});
    rows.push_back(
        {"an element after its end tag", wrapText("<ORVELD ombraInputA=\"-8\"></ORVELD><b/>"), nullptr});
    rows.push_back(
        {"white space after it", wrapText(xml("ombraInputA=\"-8\"") + " \r\n\t"), seedAndFirst(0)});
    // White space before the closing bracket of an end tag is legal XML.
    rows.push_back(
        {"closed by its end tag", wrapText("<ORVELD ombraInputA=\"-8\"></ORVELD >"), seedAndFirst(0)});
    // Text is no child element, and what looks like a tag inside a comment or character data is
    // not one either.
    rows.push_back({"text, comment and character data inside",
                    wrapText("<ORVELD ombraInputA=\"-8\"> a <!-- <b> --><![CDATA[<c>]]></ORVELD>"),
                    seedAndFirst(0)});
    // Angle brackets in a comment, a processing instruction or a quoted value must not be counted
    // as elements; the single quotes are legal too.
    rows.push_back(
        {"markup in a comment, a header and a value",
         wrapText("<!-- <b> --><?xml version=\"1.0\"?>\n<?pi <c>?>\n<ORVELD x='<d>' ombraInputA=\"-8\"/>"),
         seedAndFirst(0)});
    // The declaration has brackets within brackets, so its first closing bracket is not its end.
    rows.push_back({"a document type before it",
                    wrapText("<!DOCTYPE ORVELD [<!ELEMENT ORVELD EMPTY>]> <ORVELD ombraInputA=\"-8\"/>"),
                    seedAndFirst(0)});
    // JUCE's reader keeps the attributes of an element cut off: not closed, the element is
    // unreadable.
    rows.push_back({"cut after a value", wrapText("<ORVELD ombraInputA=\"-8\""), nullptr});
    rows.push_back({"cut after =", wrapText("<ORVELD ombraInputA=\"-8\" ombraThresholdA="), nullptr});
    rows.push_back({"cut after an opening quote", wrapText("<ORVELD ombraThresholdA=\""), nullptr});
    rows.push_back({"cut after a name", wrapText("<ORVELD ombraInputA=\"-8\" ombraThresholdA"), nullptr});
    rows.push_back({"cut before />", wrapText("<ORVELD ombraInputA=\"-8\" /"), nullptr});
    rows.push_back({"cut in a comment in the tag", wrapText("<ORVELD ombraInputA=\"-8\" <!-- "), nullptr});
    rows.push_back({"no end tag", wrapText("<ORVELD ombraInputA=\"-8\">"), nullptr});
    rows.push_back({"end tag cut", wrapText("<ORVELD ombraInputA=\"-8\"></ORVELD"), nullptr});
    rows.push_back({"end tag of another name", wrapText("<ORVELD ombraInputA=\"-8\"></ORVEL>"), nullptr});
    // XML demands quotes, and the valid input A before the bad attribute must not be applied
    // either.
    rows.push_back(
        {"value without quotes", wrapText("<ORVELD ombraInputA=\"-8\" ombraThresholdA=2/>"), nullptr});
    // The open comment swallows the end tag, which leaves the element unclosed.
    rows.push_back(
        {"comment left open inside", wrapText("<ORVELD ombraInputA=\"-8\"><!-- </ORVELD>"), nullptr});

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new instance for each row, so nothing loaded by one row can hide a failure in the
        // next.
        OmbrathanePlugin plugin;
        setSeed(plugin, 777);
        // Moved away from the defaults, so that resetting a parameter the block does not mention
        // is told apart from keeping it.
        setPlain(plugin, ids::ombraBalA, 2.5f);
        setPlain(plugin, ids::ombraInputB, -6.0f);
        setPlain(plugin, ids::ombraBalB, 1.0f);
        plugin.pushParametersToTree();
        // Set after the push, so the tree is behind by this one value. A refused load must leave
        // it behind; an accepted one must bring it up to date even if the block never mentions
        // output B.
        setPlain(plugin, ids::ombraOutputB, 4.0f); // automation that the tree does not show yet

        auto expected = Snapshot::of(plugin);
        loadState(plugin, row.block);
        if (row.change)
        {
            row.change(expected);
            for (size_t i = 0; i < 16; ++i)
            {
                auto& p = *plugin.parameterTable[i].parameter;
                // The rows give plain numbers, and a parameter holds the nearest value its range
                // allows, so the expectation is snapped in the same way.
                expected.values[i] = p.getNormalisableRange().snapToLegalValue(expected.values[i]);
                expected.tree[i] = plugin.parameterTable[i].plainValue(); // a load pushes the tree
            }
        }
        expectSame(Snapshot::of(plugin), expected);
    }
}

// JUCE's reader applies the attributes of an element cut off after a complete value, after "="
// or right after an opening quote; a cut of a valid block must change nothing at all.
TEST(SavedState, EveryCutOfAValidBlockChangesNothing)
{
    OmbrathanePlugin donor;
    setSeed(donor, 99);
    // One value per parameter in attributeOrder, each different from its default; the loop below
    // asserts this, because a value equal to the default could be applied unseen.
    const float values[] = {-10, 7.5f, 3, 12, -2.5f, -5, -15, 2, 5, -7, 4.5f, 3.3f, 2, 1, 1, 1};
    for (size_t i = 0; i < 16; ++i)
        setPlain(donor, donor.parameterTable[i].id, values[i]);
    const auto valid = stateOf(donor);

    OmbrathanePlugin plugin;
    setSeed(plugin, 777);
    // Kept to put the instance back after a cut that changed something.
    const auto original = stateOf(plugin);
    const auto before = Snapshot::of(plugin);
    for (size_t i = 0; i < 16; ++i) // so that any value applied shows
        ASSERT_NE(valuesOf(donor)[i], before.values[i]) << attributeOrder[i];

    const auto cuts = cutsOf(valid);
    int changed = 0;
    for (const auto& cut : cuts)
    {
        loadState(plugin, cut);
        // Compared with operator==, so a bad cut gives one message below and not one for each
        // parameter.
        if (Snapshot::of(plugin) == before)
            continue;
        ++changed;
        // Skips the 8 byte header; the message shows the last 24 characters, which tell where the
        // cut fell.
        const auto text = std::string(static_cast<const char*>(cut.getData()) + 8, cut.getSize() - 8);
        ADD_FAILURE() << "changed by the cut ending \""
                      << text.substr(text.size() - std::min<size_t>(24, text.size())) << "\"";
        // Restores the instance, so one bad cut does not make those after it fail as well.
        loadState(plugin, original);
    }
    EXPECT_EQ(changed, 0) << "of " << cuts.size() << " cuts";

    loadState(plugin, valid); // whole, it loads
    EXPECT_EQ(valuesOf(plugin), valuesOf(donor));
    EXPECT_EQ(plugin.getSeed(), 99);
}

// A block that a build saved, kept as a file: every later build loads it into the values and
// the seed it was saved with. Every value differs from its default and A from B, so that a
// changed mapping, range or identifier shows; the values are typed here as they were set.
TEST(SavedState, StoredBlockLoads)
{
    // Binary mode keeps the bytes from being translated as line ends.
    std::ifstream file(OMBRA_SOURCE_DIR "/tests/plugin/data/state-v1.bin", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    // Stream buffer iterators do not skip white space as formatted reading would. The extra
    // parentheses stop the line from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    OmbrathanePlugin plugin;
    // Differs from the stored seed, so a seed that was not loaded shows.
    setSeed(plugin, 5);
    plugin.setStateInformation(bytes.data(), (int)bytes.size());

    const std::pair<const juce::Identifier&, float> expected[] = {
        {ids::ombraInputA, -13.0f}, {ids::ombraThresholdA, 7.25f}, {ids::ombraTimeA, 4.0f},
        {ids::ombraOutputA, -6.5f}, {ids::ombraBalA, 2.5f},        {ids::ombraZeroA, -3.0f},
        {ids::ombraInputB, -7.0f},  {ids::ombraThresholdB, 2.75f}, {ids::ombraTimeB, 5.0f},
        {ids::ombraOutputB, 11.5f}, {ids::ombraBalB, -4.5f},       {ids::ombraZeroB, 4.5f},
        {ids::ombraLink, 2.0f},     {ids::ombraMains, 2.0f},       {ids::ombraNoise, 1.0f},
        {ids::bypass, 1.0f},
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(plainOf(plugin, id), value, 1.0e-5f) << id.toString();
    // The number needs more digits than a double can hold, so it also shows that the seed is never
    // passed through one.
    EXPECT_EQ(plugin.getSeed(), 7654321098765432101);
}

TEST(SavedState, MutatedBlocksNeverBreakTheInstance)
{
    // Fixed, so that the trial number in a failure message leads back to the same block.
    std::mt19937 random(20240611);
    // The blocks that the mutations start from: one with the defaults and one with random values.
    std::vector<juce::MemoryBlock> seeds;
    {
        OmbrathanePlugin donor;
        seeds.push_back(stateOf(donor));
        for (auto& entry : donor.parameterTable)
            entry.parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0, 1)(random));
        seeds.push_back(stateOf(donor));
    }

    // Holds a zero byte on purpose, so its length comes from sizeof, less one for the literal's
    // own terminator; strlen would stop early.
    const char alphabet[] = "0123456789-+.eE \"<>=/?!&;#xabcnifVC2\x00\xff\xc3";
    // One instance takes all the trials, so each block meets whatever the earlier ones left.
    OmbrathanePlugin plugin;
    for (int trial = 0; trial < 6000; ++trial)
    {
        auto block = seeds[(size_t)trial % seeds.size()];
        // Valid only until the block is resized. The cases that resize it or insert into it do not
        // use this pointer.
        auto* bytes = static_cast<uint8_t*>(block.getData());
        const auto pick = [&](size_t n) { return (size_t)random() % n; };
        switch (trial % 4)
        {
            case 0: // bit flips
                // One to four flips anywhere, the header included.
                for (int k = 1 + (int)pick(4); k > 0; --k)
                    bytes[pick(block.getSize())] ^= (uint8_t)(1u << pick(8));
                break;
            case 1: // truncation
                // Any length from 0 to the full size, so the block sometimes stays whole.
                block.setSize(pick(block.getSize() + 1));
                break;
            case 2: // insertion
            {
                // Two of the three variants begin with the start of a document type or a hex
                // reference, which random characters would seldom form. Trial 6 inserts the first,
                // trial 10 the second and trial 2 neither.
                std::string inserted = trial % 3 == 0 ? "<!DOCTYPE" : trial % 3 == 1 ? "&#x" : "";
                for (int k = 1 + (int)pick(12); k > 0; --k)
                    inserted += alphabet[pick(sizeof(alphabet) - 1)];
                // Goes in behind the header, whose length is not raised to match the longer text.
                block.insert(inserted.data(), inserted.size(), 8 + pick(block.getSize() - 8));
                break;
            }
            default: // characters of the text replaced by ones that numbers and markup are made of
                for (int k = 1 + (int)pick(6); k > 0; --k)
                    bytes[8 + pick(block.getSize() - 8)] = (uint8_t)alphabet[pick(sizeof(alphabet) - 1)];
                break;
        }

        // Whether a block is accepted does not matter here; what must hold either way is checked
        // below.
        plugin.setStateInformation(block.getData(), (int)block.getSize());

        // 0 stands for no seed, so an instance must never end up with it.
        ASSERT_NE(plugin.getSeed(), 0);
        for (auto& entry : plugin.parameterTable)
        {
            const auto value = plainOf(plugin, entry.id);
            const auto& range = entry.parameter->getNormalisableRange();
            // After any load each value is finite and inside its range, and its property is still
            // in the tree.
            ASSERT_TRUE(std::isfinite(value)) << trial;
            ASSERT_GE(value, range.start) << trial;
            ASSERT_LE(value, range.end) << trial;
            ASSERT_TRUE(plugin.stockTree.hasProperty(entry.id));
        }
    }
}
