#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace brivane::testing
{
// Each channel, alpha included, within a tolerance of rendering differences.
inline ::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int d[] = {actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                     actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue()};
    for (const auto v : d)
        if (std::abs(v) > tolerance)
            return ::testing::AssertionFailure()
                   << actual.toString() << " is not within " << tolerance << " of " << expected.toString();
    return ::testing::AssertionSuccess();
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
