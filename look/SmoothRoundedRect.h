#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brivane
{
// A rounded rectangle whose corners blend into the edges with continuous curvature; smoothing 0
// gives the plain circular corners. Starts on the top edge and runs clockwise.
juce::Path makeSmoothRoundedRect(juce::Point<float> position, juce::Point<float> size, float cornerRadius,
                                 float smoothing);

// How much corner smoothing a plate of this size takes (0 to 0.6); long thin plates take none.
float cornerSmoothing(juce::Point<float> size, float cornerRadius);

// The corner radius of an outline drawn inset units inside a rounded rectangle of this radius.
float insetCornerRadius(float radius, float inset);

// A one-unit outline on the half-unit line just inside a smooth plate, its corners following the
// plate's, in the graphics context's colour.
void strokeInsetOutline(juce::Graphics& g, juce::Point<float> position, juce::Point<float> size,
                        float cornerRadius);
} // namespace brivane
