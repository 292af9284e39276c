#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace brivane::testing
{
// Each channel, alpha included, within a tolerance of rendering differences.
inline bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Keeps a picture for a person to look at when the named environment variable gives a file.
inline void savePng(const juce::Image& image, const char* variable)
{
    if (const auto* target = std::getenv(variable))
    {
        juce::File file(target);
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
}
} // namespace brivane::testing
