#include "look/IconPaths.h"
#include "look/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace res = brivane::EmbeddedResources;
using brivane::icons::iconFileFor;
using brivane::icons::iconPath;
using brivane::icons::pathFromSvg;

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The "d" text of an icon file, parsed straight into a path.
juce::Path pathOfFile(const char* symbol)
{
    int size = 0;
    const auto* data = res::findResourceByName(symbol, size);
    const auto xml = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    return juce::Drawable::parseSVGPath(xml->getChildByName("path")->getStringAttribute("d"));
}
} // namespace

TEST(IconPaths, NamesResolveToTheFilledForm)
{
    struct Case
    {
        const char* requested;
        const char* file;
    };
    const Case cases[] = {
        {"caret-down-bold.svg", "caret-down-fill.svg"},
        {"plus-bold.svg", "plus-fill.svg"},
        {"x-bold.svg", "x-fill.svg"},
        {"check.svg", "check-fill.svg"},
        {"check", "check-fill.svg"},
        {"check-fill.svg", "check-fill.svg"},
        {"plus.svg", "plus-fill.svg"},
        {"caret-down-fill", "caret-down-fill"},
        {"nothing.svg", "nothing.svg"},
        {"CHECK.svg", "CHECK.svg"},
        {"gear.svg.svg", "gear.svg.svg"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iconFileFor(c.requested), c.file) << c.requested;

    for (int i = 18; i < res::resourceCount; ++i)
    {
        const std::string name = res::resourceFileNames[i];
        if (endsWith(name, "-fill.svg") || endsWith(name, "-bold.svg"))
            continue;
        EXPECT_EQ(iconFileFor(name).toStdString(), name.substr(0, name.size() - 4) + "-fill.svg");
    }
}

TEST(IconPaths, EveryFilledIconIsOnePathInItsBox)
{
    for (int i = 18; i < res::resourceCount; ++i)
    {
        const std::string name = res::resourceFileNames[i];
        if (!endsWith(name, "-fill.svg"))
            continue;

        const auto& path = iconPath(name);
        ASSERT_FALSE(path.isEmpty()) << name;
        const auto bounds = path.getBounds();
        EXPECT_TRUE(juce::Rectangle<float>(-0.5f, -0.5f, 257.0f, 257.0f).contains(bounds))
            << name << " " << bounds.toString();
        EXPECT_GT(bounds.getWidth() * bounds.getHeight(), 100.0f) << name;

        EXPECT_EQ(path.toString(), pathOfFile(res::resourceNames[i]).toString()) << name;
    }
}

TEST(IconPaths, CacheHoldsOnePathPerRequestedName)
{
    EXPECT_EQ(&iconPath("check.svg"), &iconPath("check.svg"));
    EXPECT_NE(&iconPath("x-bold.svg"), &iconPath("x-fill.svg"));
    EXPECT_EQ(iconPath("x-bold.svg").toString(), iconPath("x-fill.svg").toString());

    // The bold caret name draws the filled caret, never the bold file.
    EXPECT_EQ(iconPath("caret-down-bold.svg").toString(), pathOfFile("caretdownfill_svg").toString());
    EXPECT_NE(iconPath("caret-down-bold.svg").toString(), pathOfFile("caretdownbold_svg").toString());

    const auto& unknown = iconPath("no-such-icon.svg");
    EXPECT_TRUE(unknown.isEmpty());
    EXPECT_EQ(&unknown, &iconPath("no-such-icon.svg"));
}

TEST(IconPaths, DocumentsThatDoNotGiveOnePathGiveAnEmptyPath)
{
    const char* const documents[] = {
        "",
        "not xml at all",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><path d=\"M0,0 L10,0 L10,10 Z\"/></g></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path/></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"\"/></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0,0 L10,0 &quot; L10,10 Z\"/></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"&quot;\"/></svg>",
    };
    for (const auto* document : documents)
        EXPECT_TRUE(pathFromSvg(document).isEmpty()) << document;

    const auto path =
        pathFromSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0,0 L10,0 L10,10 Z\"/></svg>");
    EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 10.0f, 10.0f));
}
