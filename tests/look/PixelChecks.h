#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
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

inline bool writePng(const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// Keeps a picture for a person to look at when the named environment variable gives a file.
inline void savePng(const juce::Image& image, const char* variable)
{
    if (const auto* target = std::getenv(variable))
        writePng(image, juce::File(target));
}

// How far a render may stray from its reference picture: at most `pixels` pixels may differ by
// more than `perChannel` in any channel (alpha included).
//
// Measured on every reference picture (front panel and controls, scales 1 and 2): the sanitizer
// build (gcc RelWithDebInfo with ASan and UBSan), the optimised build (gcc Release) and the clang
// Release build render them pixel for pixel alike, 0 pixels differing by as much as 1. The default
// leaves a little room beyond that, for a rounding step in a gradient or an antialiased edge, and
// stays far below what a moved, recoloured, resized or missing element changes (tens of pixels
// by tens of levels at the least).
struct PictureTolerance
{
    int pixels = 8;
    int perChannel = 4;
};

// The renders that do not match their references are written here, with a difference picture:
// the test build's folder when the test runs under CTest, else the current folder.
inline juce::File pictureDifferencesFolder()
{
    const auto* build = std::getenv("OMBRA_BUILD_DIR");
    const auto base = build != nullptr ? juce::File(build) : juce::File::getCurrentWorkingDirectory();
    return base.getChildFile("picture-differences");
}

// Compares a render with its committed reference picture, `name` being its path under tests/
// (for instance "look/reference/sheet-1.png"). OMBRA_RENEW_REFERENCES=1 writes the render as the
// new reference instead and passes.
inline ::testing::AssertionResult matchesReference(const juce::Image& actual, const juce::String& name,
                                                   PictureTolerance tolerance = {})
{
    const auto reference = juce::File(OMBRA_SOURCE_DIR).getChildFile("tests").getChildFile(name);
    if (const auto* renew = std::getenv("OMBRA_RENEW_REFERENCES");
        renew != nullptr && juce::String(renew) == "1")
    {
        // References are opaque: kept without alpha, they take a quarter less room.
        if (!writePng(actual.convertedToFormat(juce::Image::RGB), reference))
            return ::testing::AssertionFailure() << "could not write " << reference.getFullPathName();
        return ::testing::AssertionSuccess() << "renewed " << reference.getFullPathName();
    }

    const auto stem = name.replaceCharacters("/\\", "--").upToLastOccurrenceOf(".", false, false);
    const auto actualFile = pictureDifferencesFolder().getChildFile(stem + "-actual.png");
    const auto diffFile = pictureDifferencesFolder().getChildFile(stem + "-difference.png");

    const auto expected = juce::ImageFileFormat::loadFrom(reference);
    if (!expected.isValid())
    {
        writePng(actual, actualFile);
        return ::testing::AssertionFailure()
               << "no reference picture " << reference.getFullPathName() << "; the render is "
               << actualFile.getFullPathName() << " (OMBRA_RENEW_REFERENCES=1 records it)";
    }
    if (expected.getBounds() != actual.getBounds())
    {
        writePng(actual, actualFile);
        return ::testing::AssertionFailure()
               << "the render is " << actual.getWidth() << " x " << actual.getHeight() << ", the reference "
               << expected.getWidth() << " x " << expected.getHeight() << "; the render is "
               << actualFile.getFullPathName();
    }

    // The difference picture: the reference faint, every pixel beyond the tolerance in red.
    juce::Image difference(juce::Image::RGB, actual.getWidth(), actual.getHeight(), false);
    int beyond = 0, largest = 0;
    {
        // Both held for as long as their bitmaps are read.
        const auto actualArgb = actual.convertedToFormat(juce::Image::ARGB);
        const auto expectedArgb = expected.convertedToFormat(juce::Image::ARGB);
        const juce::Image::BitmapData a(actualArgb, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData e(expectedArgb, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData d(difference, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < actual.getHeight(); ++y)
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto pa = a.getPixelColour(x, y), pe = e.getPixelColour(x, y);
                const int most = std::max(
                    {std::abs(pa.getAlpha() - pe.getAlpha()), std::abs(pa.getRed() - pe.getRed()),
                     std::abs(pa.getGreen() - pe.getGreen()), std::abs(pa.getBlue() - pe.getBlue())});
                largest = std::max(largest, most);
                if (most > tolerance.perChannel)
                {
                    ++beyond;
                    d.setPixelColour(x, y, juce::Colour(255, 0, 0));
                }
                else
                {
                    const auto grey = (juce::uint8)(pe.getPerceivedBrightness() * 80.0f);
                    d.setPixelColour(x, y, juce::Colour(grey, grey, grey));
                }
            }
    }
    if (beyond <= tolerance.pixels)
        return ::testing::AssertionSuccess();

    writePng(actual, actualFile);
    writePng(difference, diffFile);
    return ::testing::AssertionFailure()
           << beyond << " pixels differ from " << reference.getFullPathName() << " by more than "
           << tolerance.perChannel << " (at most " << tolerance.pixels << " may; the largest difference is "
           << largest << "); the render is " << actualFile.getFullPathName() << ", the difference "
           << diffFile.getFullPathName();
}
} // namespace brivane::testing
