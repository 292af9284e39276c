#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace brivane
{
// Proportions of a pointer knob, every length in units of the knob radius.
struct PointerShape
{
    float capRadius;       // the cap disc
    float length;          // the pointer bar, from the centre
    float baseWidth;       // the bar's width at the centre
    float tipWidth;        // the bar's width at its far end
    float skirtRadius;     // the marker's apex, from the centre
    float markerInner;     // where the marker's legs begin, along the knob direction
    float markerSpread;    // sideways offset of each leg's inner end
    float markerThickness; // stroke thickness of the marker
    bool fluted;           // whether the skirt outline is fluted
};

// The point at a distance from the centre in the direction of a knob angle (0 up, clockwise).
juce::Point<float> along(juce::Point<float> centre, float distance, float angle);

// The bounds of the circle about the centre with the radius, for JUCE's ellipse drawing.
juce::Rectangle<float> circle(juce::Point<float> centre, float radius);

// Rows chosen by a knob's "pointerShape" property.
inline constexpr std::array<PointerShape, 3> pointerShapes{{
    {0.571f, 1.714f, 1.03f, 0.906f, 1.371f, 0.857f, 0.286f, 0.086f, true},
    {0.58f, 1.52f, 0.64f, 0.88f, 0.92f, 0.6f, 0.16f, 0.06f, false},
    {0.64f, 1.68f, 0.88f, 1.04f, 0.84f, 0.56f, 0.2f, 0.06f, false},
}};

// The row that a knob's "pointerShape" property names: the number 0, 1 or 2, or text holding it.
// Anything else (absent, another number, a fraction, NaN, a bool, other text) names no row: null.
const PointerShape* pointerShapeFor(const juce::NamedValueSet& properties);

// The closed outline of a knob skirt of the given radius. A fluted one has eight flutes of
// raised-cosine profile (half-width 0.12 rad, depth 7.5 %), the knob angle midway between two.
juce::Path makeKnobOutline(bool fluted, juce::Point<float> centre, float radius, float angle);

// The tapered, rounded pointer bar of a knob of radius R; its far end lies at
// centre - length * R * (sin angle, -cos angle), opposite the direction the knob points.
juce::Path makePointerPath(const PointerShape& shape, juce::Point<float> centre, float radius, float angle);
} // namespace brivane
