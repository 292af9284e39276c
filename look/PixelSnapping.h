#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivane
{
// Marks a component as a panel's drawing surface; controls inside it meet its inner border.
class PanelFace
{
public:
    explicit PanelFace(juce::Component& faceComponent) noexcept : component(faceComponent) {}
    virtual ~PanelFace();

    juce::Component& component;

private:
    JUCE_DECLARE_NON_COPYABLE(PanelFace)
};

// Where a component's origin lies on its window's pixel grid, and pixels per unit.
struct PixelGrid
{
    float originX = 0.0f;
    float originY = 0.0f;
    float scale = 1.0f;
};

PixelGrid pixelGridFor(const juce::Component& component);

// The rectangle with its edges on whole pixels; left and right edges within a pixel of (or past)
// the enclosing panel face's inner border end exactly on it.
juce::Rectangle<float> snapToPixelGrid(const PixelGrid& grid, const juce::Component& component,
                                       juce::Point<float> position, juce::Point<float> size);

// A component's local bounds of this width and height, snapped.
juce::Rectangle<float> snappedLocalBounds(const juce::Component& component, int width, int height);
} // namespace brivane
