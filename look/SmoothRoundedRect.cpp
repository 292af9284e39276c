/*
 * Builds the outline of a rounded rectangle whose corners ease from edge to arc through cubic
 * curves, and strokes such an outline just inside a plate. strokeInsetOutline chains the helpers:
 * insetCornerRadius first, then cornerSmoothing for the inset size, then the path. The smoothing
 * passed to makeSmoothRoundedRect must leave room for neighbouring corners, because only the
 * radius is limited there.
 */
#include "look/SmoothRoundedRect.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
juce::Path makeSmoothRoundedRect(juce::Point<float> position, juce::Point<float> size, float cornerRadius,
                                 float smoothing)
{
    const auto x = position.x;
    const auto y = position.y;
    const auto w = size.x;
    const auto h = size.y;
    const auto m = cornerRadius < 0.0f ? 0.0f : std::min(std::max(std::min(w, h) / 2.0f, 0.0f), cornerRadius);

    juce::Path path;

    // Without a radius the smoothed corner collapses onto the plain one.
    if (!(smoothing > 0.0f) || !(m > 0.0f))
    {
        path.addRoundedRectangle(x, y, w, h, m, m);
        return path;
    }

    const auto s = smoothing;
    const auto rad = [](float degrees) { return juce::degreesToRadians(degrees); };
    // p is the length of edge each corner takes up. Radius 10 with smoothing 0.6 gives p 16 and a
    // true arc of only 36 degrees; a, b and c come to about 5.6, 2.8 and 2.1 units, and d is the
    // 1.1 unit drop from the edge.
    const auto p = (1.0f + s) * m;
    const auto arcMeasure = 90.0f * (1.0f - s);
    const auto arcSection = std::sin(rad(arcMeasure / 2.0f)) * m * std::sqrt(2.0f);
    const auto alpha = (90.0f - arcMeasure) / 2.0f;
    const auto p3p4 = m * std::tan(rad(alpha / 2.0f));
    const auto beta = 45.0f * s;
    const auto c = p3p4 * std::cos(rad(beta));
    const auto d = c * std::tan(rad(beta));
    const auto b = (p - arcSection - c - d) / 3.0f;
    const auto a = 2.0f * b;

    using P = juce::Point<float>;
    struct Corner
    {
        P k, into, outOf;
    };
    const Corner corners[] = {
        {{x + w, y}, {1.0f, 0.0f}, {0.0f, 1.0f}},
        {{x + w, y + h}, {0.0f, 1.0f}, {-1.0f, 0.0f}},
        {{x, y + h}, {-1.0f, 0.0f}, {0.0f, -1.0f}},
        {{x, y}, {0.0f, -1.0f}, {1.0f, 0.0f}},
    };

    bool first = true;
    for (const auto& corner : corners)
    {
        const auto k = corner.k;
        const auto mDir = corner.into;
        const auto nDir = corner.outOf;
        const auto start = k - mDir * p;

        if (first)
            path.startNewSubPath(start);
        else
            path.lineTo(start);
        first = false;

        const auto e1 = start + mDir * (a + b + c) + nDir * d;
        path.cubicTo(start + mDir * a, start + mDir * (a + b), e1);

        const auto centre = k - mDir * m + nDir * m;
        const auto e2 = k + nDir * (p - a - b - c) - mDir * d;
        const auto angleOf = [centre](P q) { return std::atan2(q.x - centre.x, centre.y - q.y); };
        const auto from = angleOf(e1);
        auto to = angleOf(e2);
        // addCentredArc would run backwards if the end were below the start, so the sweep is kept
        // clockwise.
        while (to < from)
            to += juce::MathConstants<float>::twoPi;
        path.addCentredArc(centre.x, centre.y, m, m, 0.0f, from, to, false);

        path.cubicTo(k + nDir * (p - a - b), k + nDir * (p - a), k + nDir * p);
    }

    path.closeSubPath();
    return path;
}

float cornerSmoothing(juce::Point<float> size, float cornerRadius)
{
    const auto shorter = std::min(size.x, size.y);
    const auto longer = std::max(size.x, size.y);

    if (!(cornerRadius > 0.0f) || !(shorter > 0.0f) || longer > 1.5f * shorter)
        return 0.0f;

    // Solves (1 + smoothing) * radius = shorter / 2, the most room a corner has. A 40 by 40 plate
    // gives 0.25 at radius 16 and, capped, 0.6 at radius 10.
    return std::clamp((shorter / 2.0f) / cornerRadius - 1.0f, 0.0f, 0.6f);
}

float insetCornerRadius(float radius, float inset)
{
    const auto r = radius;
    const auto d = inset;

    if (d >= 2.0f * r || !(r > 0.0f))
        return r;

    // Shrinks by the inset down to half the radius, holds there, then grows back to the full
    // radius. With radius 12, inset 2 gives 10, insets 6 to 15 give 6, and 18 gives 8.
    return std::max(std::min(std::max(std::max(0.0f, 2.0f * d / r - 1.0f) * r / 3.0f, r / 2.0f), r), r - d);
}

void strokeInsetOutline(juce::Graphics& g, juce::Point<float> position, juce::Point<float> size,
                        float cornerRadius)
{
    const juce::Point<float> at{position.x + 0.5f, position.y + 0.5f};
    const juce::Point<float> inner{std::max(size.x - 1.0f, 0.0f), std::max(size.y - 1.0f, 0.0f)};
    // Measured, not fixed at 0.5, because the clamp above makes it smaller on tiny plates: a width
    // of 0.8 leaves 0.3.
    const auto inset =
        std::min({at.x - position.x, at.y - position.y, (position.x + size.x) - (at.x + inner.x),
                  (position.y + size.y) - (at.y + inner.y)});
    const auto radius = insetCornerRadius(cornerRadius, inset);
    g.strokePath(makeSmoothRoundedRect(at, inner, radius, cornerSmoothing(inner, radius)),
                 juce::PathStrokeType(1.0f));
}
} // namespace brivane
