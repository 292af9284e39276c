#include "look/KnobGeometry.h"

#include "look/ComponentProperties.h"

#include <cmath>

namespace brivane
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

} // namespace

juce::Point<float> along(juce::Point<float> centre, float distance, float angle)
{
    return {centre.x + distance * std::sin(angle), centre.y - distance * std::cos(angle)};
}

juce::Rectangle<float> circle(juce::Point<float> centre, float radius)
{
    return {centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius};
}

const PointerShape* pointerShapeFor(const juce::NamedValueSet& properties)
{
    static const juce::Identifier name("pointerShape");
    if (const auto* value = properties.getVarPointer(name); value == nullptr || value->isBool())
        return nullptr;
    const auto row = propertyAsFiniteNumber(properties, name);
    for (size_t i = 0; row && i < pointerShapes.size(); ++i)
        if (*row == (double)i)
            return &pointerShapes[i];
    return nullptr;
}

juce::Path makeKnobOutline(bool fluted, juce::Point<float> centre, float radius, float angle)
{
    constexpr float fluteHalfWidth = 0.12f;
    juce::Path outline;
    for (int i = 0; i < 360; ++i)
    {
        const float t = (float)i * 2.0f * pi / 360.0f;
        const float l = std::remainder(t - angle - pi / 8.0f, pi / 4.0f);
        const float f =
            fluted && std::abs(l) < fluteHalfWidth ? 0.5f * std::cos(l * pi / fluteHalfWidth) + 0.5f : 0.0f;
        const auto point = along(centre, radius * (1.0f - 0.075f * f), t);
        if (i == 0)
            outline.startNewSubPath(point);
        else
            outline.lineTo(point);
    }
    outline.closeSubPath();
    return outline;
}

juce::Path makePointerPath(const PointerShape& shape, juce::Point<float> centre, float radius, float angle)
{
    const float bw = shape.baseWidth * radius;
    const float tw = shape.tipWidth * radius;
    const float len = shape.length * radius;
    juce::Path bar;
    bar.startNewSubPath(centre.x - bw / 2.0f, centre.y);
    bar.lineTo(centre.x + bw / 2.0f, centre.y);
    bar.lineTo(centre.x + tw / 2.0f, centre.y + len);
    bar.lineTo(centre.x - tw / 2.0f, centre.y + len);
    bar.closeSubPath();
    auto rounded = bar.createPathWithRoundedCorners(0.12f * radius);
    rounded.applyTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));
    return rounded;
}
} // namespace brivane
