#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane::icons
{
// The filled outline of an embedded icon, parsed on first request and cached until JUCE
// shuts down. Outline and bold names draw the icon's filled form when the table has one;
// an icon that cannot be found or read gives an empty path.
const juce::Path& iconPath(const juce::String& name);

// The resource file that iconPath reads for a requested name.
juce::String iconFileFor(const juce::String& name);
// The filled outline of the first top-level "path" of an SVG document; empty when the
// document has none or it does not import as a single path.
juce::Path pathFromSvg(const juce::String& svgText);
} // namespace brivane::icons
