/*
 * Moves rectangles onto whole physical pixels and returns them in the component's own units. A
 * grid holds the component's scale and its origin in pixels, measured from its top-level
 * component. Snapping converts the edges to pixels, rounds them, lines them up with an enclosing
 * panel face if there is one, and converts back.
 */
#include "look/PixelSnapping.h"

#include <cmath>

namespace brivane
{
PanelFace::~PanelFace() = default;

namespace
{
const juce::Component& topLevelOf(const juce::Component& c)
{
    const auto* top = &c;
    while (const auto* parent = top->getParentComponent())
        top = parent;
    return *top;
}

// Starts at the parent, so a face is not its own enclosing face; the nearest one wins.
const PanelFace* enclosingFace(const juce::Component& c)
{
    for (const auto* p = c.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (const auto* face = dynamic_cast<const PanelFace*>(p))
            return face;
    return nullptr;
}
} // namespace

PixelGrid pixelGridFor(const juce::Component& component)
{
    const auto& top = topLevelOf(component);
    // The offset inside the top-level component is in that component's units, so its scale turns
    // it into pixels.
    const auto origin = top.getLocalPoint(&component, juce::Point<float>());
    const auto topScale = juce::Component::getApproximateScaleFactorForComponent(&top);

    PixelGrid grid;
    grid.scale = juce::Component::getApproximateScaleFactorForComponent(&component);
    grid.originX = origin.x * topScale;
    grid.originY = origin.y * topScale;
    return grid;
}

juce::Rectangle<float> snapToPixelGrid(const PixelGrid& grid, const juce::Component& component,
                                       juce::Point<float> position, juce::Point<float> size)
{
    const auto s = grid.scale;
    const auto ox = grid.originX;
    const auto oy = grid.originY;

    // A component scaled to nothing has no pixels to snap to.
    if (!(s > 0.0f) || !std::isfinite(s))
        return {position.x, position.y, size.x, size.y};

    // Edges are rounded, not sizes, so neighbours sharing an edge still meet. With scale 1.5 and
    // origin 0, position 1 and width 3 give edges 1.5 and 6, rounded to 2 and 6.
    auto left = std::round(position.x * s + ox);
    auto right = std::round(position.x * s + ox + size.x * s);
    const auto top = std::round(position.y * s + oy);
    const auto bottom = std::round(position.y * s + oy + size.y * s);

    if (const auto* face = enclosingFace(component))
    {
        const auto& f = face->component;
        const auto fx = pixelGridFor(f).originX;
        const auto fw = (float)f.getWidth() * juce::Component::getApproximateScaleFactorForComponent(&f);
        const auto inset = std::round(4.0f * s);
        const auto innerLeft = std::round(fx) + inset;
        // For a face at 0, 100 wide at scale 1, the inner edges are 4 and 95. A left edge up to 5
        // then moves to 4, and a right edge from 94 on moves to 95.
        const auto innerRight = std::round(fx + fw) - 1.0f - inset;

        if (left <= innerLeft + 1.0f)
            left = innerLeft;
        if (right >= innerRight - 1.0f)
            right = innerRight;
    }

    const auto x = (left - ox) / s;
    const auto y = (top - oy) / s;
    return {x, y, (right - ox) / s - x, (bottom - oy) / s - y};
}
juce::Rectangle<float> snappedLocalBounds(const juce::Component& component, int width, int height)
{
    return snapToPixelGrid(pixelGridFor(component), component, {0.0f, 0.0f}, {(float)width, (float)height});
}
} // namespace brivane
