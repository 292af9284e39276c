/*
 * Converts between packed sRGB colours and OKLab. One direction decodes bytes to linear light,
 * applies a matrix, takes cube roots and applies a second matrix; the other undoes these steps in
 * reverse and ends in bytes. The functions share only the constant matrices, so calls are
 * independent.
 */
#include "look/ColourMaths.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
namespace
{
// Matrices of the published OKLab definition (Ottosson 2020), for linear sRGB.
constexpr float linearToLms[3][3] = {{0.4122214708f, 0.5363325363f, 0.0514459929f},
                                     {0.2119034982f, 0.6806995451f, 0.1073969566f},
                                     {0.0883024619f, 0.2817188376f, 0.6299787005f}};

constexpr float lmsToLab[3][3] = {{0.2104542553f, 0.7936177850f, -0.0040720468f},
                                  {1.9779984951f, -2.4285922050f, 0.4505937099f},
                                  {0.0259040371f, 0.7827717662f, -0.8086757660f}};

constexpr float labToLms[3][3] = {{1.0f, 0.3963377774f, 0.2158037573f},
                                  {1.0f, -0.1055613458f, -0.0638541728f},
                                  {1.0f, -0.0894841775f, -1.2914855480f}};

constexpr float lmsToLinear[3][3] = {{4.0767416621f, -3.3077115913f, 0.2309699292f},
                                     {-1.2684380046f, 2.6097574011f, -0.3413193965f},
                                     {-0.0041960863f, -0.7034186147f, 1.7076147010f}};

struct Vec3
{
    float x, y, z;
};

Vec3 apply(const float (&m)[3][3], Vec3 v)
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Inverse of srgbToLinear for values in range. Negative light is cut to 0 before the curve, and a
// not-a-number passes through to unitToByte, which turns it into 0.
float encode(float x)
{
    x = std::max(x, 0.0f);
    const auto encoded = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
    return std::clamp(encoded, 0.0f, 1.0f);
}

} // namespace

float srgbToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

juce::uint32 unitToByte(float value)
{
    // Written as a negated comparison because each comparison with a not-a-number is false; value
    // <= 0 would let it through to the cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<juce::uint32>(std::nearbyint(value * 255.0f));
}

juce::Colour oklabToColour(float L, float a, float b, float alpha)
{
    const auto lms = apply(labToLms, {L, a, b});
    // Cubing undoes the cube roots of toOklab. Out-of-gamut results are then clipped channel by
    // channel in encode, which can change the hue.
    const auto rgb =
        apply(lmsToLinear, {lms.x * lms.x * lms.x, lms.y * lms.y * lms.y, lms.z * lms.z * lms.z});

    // unitToByte never exceeds 255, so the four shifted bytes cannot overlap.
    return juce::Colour((unitToByte(alpha) << 24) | (unitToByte(encode(rgb.x)) << 16) |
                        (unitToByte(encode(rgb.y)) << 8) | unitToByte(encode(rgb.z)));
}

Oklab toOklab(juce::uint32 argb)
{
    // Shifts 16, 8 and 0 pick red, green and blue, the order the matrix columns expect.
    const auto channel = [argb](int shift)
    { return srgbToLinear(static_cast<float>((argb >> shift) & 0xffu) / 255.0f); };
    const auto lms = apply(linearToLms, {channel(16), channel(8), channel(0)});
    const auto lab = apply(lmsToLab, {std::cbrt(lms.x), std::cbrt(lms.y), std::cbrt(lms.z)});
    return {lab.x, lab.y, lab.z};
}
} // namespace brivane
