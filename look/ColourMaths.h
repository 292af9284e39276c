#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane
{
// A colour in OKLab: L lightness (0 black, 1 white), a and b the opponent axes.
struct Oklab
{
    float L = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

// OKLab to an sRGB colour, clamped into gamut; alpha 0..1.
juce::Colour oklabToColour(float L, float a, float b, float alpha);

// An sRGB colour to OKLab; the alpha byte is ignored.
Oklab toOklab(juce::uint32 argb);

// An sRGB channel value (0 to 1) in linear light.
float srgbToLinear(float channel);

// 0 to 1 as a byte, rounded to nearest with ties to even (the default floating-point rounding).
// Not-a-number reads as 0, so that a bad input gives a defined colour rather than an undefined cast.
juce::uint32 unitToByte(float value);
} // namespace brivane
