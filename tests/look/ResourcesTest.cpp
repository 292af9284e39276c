/*
 * Checks the table of files built into the program against the files on disk and against the rules
 * for its order and names. The arrays of file names and symbol names share one index, and the
 * look-up takes a symbol name and gives the bytes and their size. The positions in the leading
 * list matter to several tests, which use the indices 18 and 4 to 14 directly.
 */
#include "look/EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace
{
namespace res = brivane::EmbeddedResources;

// The order is checked entry by entry. Entries 4 to 14 are the fonts, which the test of the
// licence notices picks by index, so a new file in this list shifts the numbers used below.
const char* const leadingFiles[] = {
    "logo.png",
    "butterfly.png",
    "nocterel-logo.png",
    "vorelith-logo.svg",
    "oxygen-light.ttf",
    "oxygen-regular.ttf",
    "oxygen-bold.ttf",
    "liberationsans-regular.ttf",
    "liberationsans-bold.ttf",
    "liberationserif-bold.ttf",
    "jost-medium.ttf",
    "jost-bold.ttf",
    "dejavusans.ttf",
    "quicksand-bold.ttf",
    "michroma-regular.ttf",
    "PluginCards.json",
    "PluginDesigns.xml",
    "ThirdPartyNotices.txt",
};

// The symbol rule: hyphens dropped, the dot before the extension an underscore.
std::string symbolOf(std::string fileName)
{
    // "caret-down-fill.svg" becomes "caretdownfill_svg". The name must contain a dot, because the
    // position found is used as an index.
    fileName.erase(std::remove(fileName.begin(), fileName.end(), '-'), fileName.end());
    fileName[fileName.rfind('.')] = '_';
    return fileName;
}

// The project's own files are in the source tree, the fetched ones in the build tree.
juce::File sourceOf(const char* fileName)
{
    // The source tree wins when both have the file. Otherwise the path climbs from the program's
    // folder to that folder's parent and into "resources" there; it is returned even if no such
    // file exists, and the caller's load then fails.
    const auto own = juce::File(OMBRA_SOURCE_DIR).getChildFile("resources").getChildFile(fileName);
    if (own.existsAsFile())
        return own;
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile("resources")
        .getChildFile(fileName);
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The sizes are compared first because the subtraction is unsigned and would wrap for a tail
    // longer than the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

TEST(EmbeddedResources, ParallelArraysInTableOrder)
{
    // Stops the test on a wrong count, since the loops below rely on it: 18 leading files and 71 +
    // 73 + 3 = 147 icons.
    ASSERT_EQ(res::resourceCount, 165);

    for (int i = 0; i < 18; ++i)
        EXPECT_STREQ(res::resourceFileNames[i], leadingFiles[i]);

    int outline = 0, filled = 0, bold = 0;
    for (int i = 18; i < res::resourceCount; ++i)
    {
        const std::string name = res::resourceFileNames[i];
        // Strictly less also rules out duplicates. In byte order '-' comes before '.', so
        // "gear-fill.svg" stands before "gear.svg". The first icon is left out because its
        // predecessor belongs to the leading list.
        if (i > 18)
            EXPECT_LT(std::strcmp(res::resourceFileNames[i - 1], res::resourceFileNames[i]), 0) << name;
        ASSERT_TRUE(endsWith(name, ".svg")) << name;
        (endsWith(name, "-fill.svg") ? filled : endsWith(name, "-bold.svg") ? bold : outline)++;
    }
    EXPECT_EQ(outline, 71);
    EXPECT_EQ(filled, 73);
    EXPECT_EQ(bold, 3);

    std::set<std::string> names(res::resourceFileNames, res::resourceFileNames + res::resourceCount);
    // Each outline icon needs a filled partner: "gear.svg" loses its last four characters and
    // gains "-fill.svg". With 73 filled icons for 71 outlines, two filled ones have no outline.
    for (int i = 18; i < res::resourceCount; ++i)
    {
        const std::string name = res::resourceFileNames[i];
        if (!endsWith(name, "-fill.svg") && !endsWith(name, "-bold.svg"))
            EXPECT_EQ(names.count(name.substr(0, name.size() - 4) + "-fill.svg"), 1u) << name;
    }
    for (const char* name :
         {"caret-down-bold.svg", "plus-bold.svg", "x-bold.svg", "plus-fill.svg", "x-fill.svg"})
        EXPECT_EQ(names.count(name), 1u) << name;

    for (int i = 0; i < res::resourceCount; ++i)
        EXPECT_EQ(res::resourceNames[i], symbolOf(res::resourceFileNames[i])) << res::resourceFileNames[i];
    EXPECT_STREQ(res::resourceNames[res::resourceCount - 1], "xfill_svg");
}

TEST(EmbeddedResources, EveryResourceHoldsItsFileAndAZeroAfterIt)
{
    for (int i = 0; i < res::resourceCount; ++i)
    {
        // No resource can have this size, so a look-up that leaves it unset fails the comparison
        // below.
        int size = -1;
        const auto* data = res::findResourceByName(res::resourceNames[i], size);
        ASSERT_NE(data, nullptr) << res::resourceNames[i];

        juce::MemoryBlock file;
        ASSERT_TRUE(sourceOf(res::resourceFileNames[i]).loadFileAsData(file)) << res::resourceFileNames[i];
        // Must stop the test on a mismatch, because memcmp then reads as many bytes from the
        // resource as the file has.
        ASSERT_EQ((size_t)size, file.getSize()) << res::resourceFileNames[i];
        EXPECT_EQ(std::memcmp(data, file.getData(), file.getSize()), 0) << res::resourceFileNames[i];
        EXPECT_EQ(data[size], 0) << res::resourceFileNames[i];
    }

    int size = 0;
    // Compares addresses: the look-up has to give the very array that the symbol names, not a
    // copy.
    EXPECT_EQ(res::findResourceByName("logo_png", size), res::logo_png);
    EXPECT_EQ(size, res::logo_pngSize);
    EXPECT_EQ(res::findResourceByName("caretdownfill_svg", size), res::caretdownfill_svg);
    EXPECT_EQ(size, res::caretdownfill_svgSize);
    EXPECT_EQ(std::strlen(res::caretdownfill_svg), (size_t)size);
}

TEST(EmbeddedResources, NamesThatAreNotSymbolsGiveNothing)
{
    for (const char* name : {"caret-down-fill.svg", "LOGO_PNG", "Logo_png", "logo_png ", "logo", "", "x"})
    {
        // Starts at a value other than 0 to show that a miss writes the size too.
        int size = 123;
        EXPECT_EQ(res::findResourceByName(name, size), nullptr) << name;
        EXPECT_EQ(size, 0) << name;
    }
    int size = 123;
    EXPECT_EQ(res::findResourceByName(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

// The look-up switches on a 31-fold hash; another text with a resource's hash must still find
// nothing. Raising one character by 1 and lowering the next by 31 keeps the hash.
TEST(EmbeddedResources, AnotherNameWithTheSameHashGivesNothing)
{
    const auto hashOf = [](const std::string& text)
    {
        std::uint32_t h = 0;
        for (const char c : text)
            h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        return h;
    };
    int checked = 0;
    for (int i = 0; i < res::resourceCount; ++i)
    {
        const std::string name = res::resourceNames[i];
        for (size_t k = 0; k + 1 < name.size(); ++k)
        {
            auto twin = name;
            // With the text "ab", 97 * 31 + 98 = 3105; its twin "bC" gives 98 * 31 + 67 = 3105 as
            // well.
            twin[k] = (char)(twin[k] + 1);
            twin[k + 1] = (char)(twin[k + 1] - 31);
            // A digit less 31 falls among the control characters, so such a pair is passed over
            // and the next one tried. A letter or an underscore as second character works.
            if (twin[k + 1] <= ' ')
                continue;
            ASSERT_EQ(hashOf(twin), hashOf(name));
            int size = 123;
            EXPECT_EQ(res::findResourceByName(twin.c_str(), size), nullptr) << twin << " for " << name;
            EXPECT_EQ(size, 0) << twin;
            ++checked;
            break;
        }
    }
    EXPECT_EQ(checked, res::resourceCount); // every resource has such a twin
}

TEST(EmbeddedResources, ProjectFilesAreValid)
{
    for (const auto& [data, size] :
         {std::pair{res::logo_png, res::logo_pngSize}, std::pair{res::butterfly_png, res::butterfly_pngSize},
          std::pair{res::nocterellogo_png, res::nocterellogo_pngSize}})
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(data, (size_t)size).isValid());

    EXPECT_TRUE(juce::JSON::parse(juce::String::fromUTF8(res::PluginCards_json)).isObject());
    EXPECT_NE(juce::XmlDocument::parse(juce::String::fromUTF8(res::PluginDesigns_xml)), nullptr);
    EXPECT_NE(juce::Drawable::createFromSVGString(juce::String::fromUTF8(res::vorelithlogo_svg)), nullptr);

    const auto notices = juce::String::fromUTF8(res::ThirdPartyNotices_txt);
    for (const char* licence : {"SIL OPEN FONT LICENSE Version 1.1", "Bitstream", "MIT License", "HarfBuzz",
                                "Apache License", "lunasvg", "plutovg", "SheenBidi"})
        EXPECT_TRUE(notices.contains(licence)) << licence;
    // The fonts of the leading list, each of which the notices must mention by file name.
    for (int i = 4; i < 15; ++i)
        EXPECT_TRUE(notices.contains(res::resourceFileNames[i])) << res::resourceFileNames[i];
}
