#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace brivane::testing
{
// JUCE's LV2 host loads every bundle in LV2_PATH and in its default folders (~/.lv2 among them)
// in the alphabetical order of their paths, and lilv keeps the first of two bundles with the same
// URI: an installed copy would hide the one this build made. While the format scans, the build's
// LV2 folder is the only one it can find. HOME points at an empty folder of its own meanwhile:
// anything started then (a settings helper writing its cache under HOME) must not leave a folder
// among the bundles, where LV2 tools would take it for one.
inline std::unique_ptr<juce::AudioPluginFormat> makeLv2Format(const juce::String& bundle)
{
    const auto folder = juce::File(bundle).getParentDirectory().getFullPathName();
    const auto emptyHome = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("ombra-lv2-home");
    emptyHome.createDirectory();
    const auto* home = std::getenv("HOME");
    const std::string savedHome = home != nullptr ? home : "";
    setenv("LV2_PATH", folder.toRawUTF8(), 1);
    setenv("HOME", emptyHome.getFullPathName().toRawUTF8(), 1); // holds no .lv2 folder
    auto format = std::make_unique<juce::LV2PluginFormat>();
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    return format;
}

// The host format of that name ("VST3" or "LV2") for the build's bundle.
inline std::unique_ptr<juce::AudioPluginFormat> makeFormat(const juce::String& name, const juce::String& bundle)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>(); // loads the bundle it is given, by path
    return makeLv2Format(bundle);
}
} // namespace brivane::testing
