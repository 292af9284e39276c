#include "look/IconPaths.h"

#include "look/EmbeddedResources.h"

#include <map>

namespace brivane::icons
{
namespace
{
class PathCache : public juce::DeletedAtShutdown
{
public:
    ~PathCache() override { clearSingletonInstance(); }

    std::map<juce::String, juce::Path> paths;

    JUCE_DECLARE_SINGLETON_INLINE(PathCache, false)
};

int indexOfFile(const juce::String& fileName)
{
    for (int i = 0; i < EmbeddedResources::resourceCount; ++i)
        if (fileName == EmbeddedResources::resourceFileNames[i])
            return i;
    return -1;
}

juce::Path importPath(const juce::String& fileName)
{
    const auto index = indexOfFile(fileName);
    if (index < 0)
        return {};

    int size = 0;
    const auto* data = EmbeddedResources::findResourceByName(EmbeddedResources::resourceNames[index], size);
    return pathFromSvg(data != nullptr && size > 0 ? juce::String::fromUTF8(data, size) : juce::String());
}
} // namespace

// The document's path data rebuilt into a one-path document, so that nothing of the file
// but its outline reaches the SVG import.
juce::Path pathFromSvg(const juce::String& svgText)
{
    const auto document = juce::XmlDocument::parse(svgText);
    if (document == nullptr)
        return {};

    const auto* pathElement = document->getChildByName("path");
    if (pathElement == nullptr)
        return {};

    const auto svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=" + pathElement->getStringAttribute("d").quoted() +
        " /></svg>";

    // A document that does not import gives no drawable at all.
    const auto drawable = juce::Drawable::createFromSVGString(svg);
    if (drawable == nullptr || drawable->getNumChildren() != 1)
        return {};

    if (const auto* path = dynamic_cast<const juce::DrawablePath*>(&drawable->getChild(0)))
        return path->getPath();

    return {};
}

juce::String iconFileFor(const juce::String& name)
{
    const auto svgAt = name.lastIndexOf(".svg");
    const auto stem = svgAt >= 0 ? name.substring(0, svgAt) : name;

    if (stem.endsWith("-fill"))
        return name;

    const auto base = stem.endsWith("-bold") ? stem.dropLastCharacters(5) : stem;
    const auto candidate = base + "-fill.svg";
    return indexOfFile(candidate) >= 0 ? candidate : name;
}

const juce::Path& iconPath(const juce::String& name)
{
    auto& paths = PathCache::getInstance()->paths;

    if (const auto found = paths.find(name); found != paths.end())
        return found->second;

    return paths.emplace(name, importPath(iconFileFor(name))).first->second;
}
} // namespace brivane::icons
