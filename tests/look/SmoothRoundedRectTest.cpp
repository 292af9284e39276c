#include "look/SmoothRoundedRect.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Every point the path passes through, flattened finely.
std::vector<juce::Point<float>> pointsOf(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::PathFlatteningIterator it(path, {}, 0.001f); it.next();)
        points.push_back({it.x2, it.y2});
    return points;
}
} // namespace

TEST(SmoothRoundedRect, SmoothingRuleAndInsetRadius)
{
    const struct
    {
        float w, h, radius, smoothing;
    } cases[] = {
        {40, 20, 4, 0.0f},  // 40 > 1.5 x 20: none, the rule wins over the 0.6 of the example
        {40, 10, 4, 0.0f},  // 40 > 1.5 x 10
        {30, 20, 4, 0.6f},  // exactly 1.5: (10 / 4) - 1 = 1.5, at most 0.6
        {20, 20, 8, 0.25f}, // 10 / 8 - 1
        {20, 18, 6, 0.5f},  // 9 / 6 - 1
        {20, 20, 10, 0.0f}, // 10 / 10 - 1
        {20, 20, 12, 0.0f}, // negative gives 0
        {20, 20, 0, 0.0f},  // no radius
        {20, 20, -2, 0.0f}, {0, 20, 4, 0.0f},     // no shorter side
        {-5, 20, 4, 0.0f},  {20, 30.1f, 4, 0.0f}, // the long side may be vertical
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(brivane::cornerSmoothing({c.w, c.h}, c.radius), c.smoothing)
            << c.w << " x " << c.h << " r " << c.radius;

    const struct
    {
        float r, d, inset;
    } insets[] = {
        {4, 0.5f, 3.5f}, // r - d wins
        {8, 0.5f, 7.5f},
        {4, 8, 4},             // d >= 2r keeps r
        {4, 3, 2},             // r/2 wins over (2d/r - 1) r/3 = 0.67 and r - d = 1
        {6, 5, 3},             // r/2 wins over 1.33
        {3, 5.9f, 2.9333333f}, // (2d/r - 1) r/3 wins
        {0, 1, 0},
    };
    for (const auto& c : insets)
        EXPECT_NEAR(brivane::insetCornerRadius(c.r, c.d), c.inset, 1e-5f) << c.r << " " << c.d;
}

TEST(SmoothRoundedRect, WithoutSmoothingItIsJucesRoundedRectangle)
{
    const struct
    {
        float x, y, w, h, r, clamped;
    } cases[] = {
        {1.5f, 2, 40, 20, 4, 4},
        {0, 0, 10, 6, 8, 3},
        {3, 3, 12, 12, -1, 0},
        {0, 0, 8, 8, 0, 0},
    };
    for (const auto& c : cases)
    {
        juce::Path expected;
        expected.addRoundedRectangle(c.x, c.y, c.w, c.h, c.clamped, c.clamped);
        EXPECT_EQ(brivane::makeSmoothRoundedRect({c.x, c.y}, {c.w, c.h}, c.r, 0.0f).toString(),
                  expected.toString())
            << c.r;
    }

    // A negative radius gives square corners.
    const auto square = brivane::makeSmoothRoundedRect({0, 0}, {10, 10}, -3.0f, 0.5f);
    EXPECT_TRUE(square.contains(0.01f, 0.01f));
    EXPECT_TRUE(square.contains(9.99f, 9.99f));
}

TEST(SmoothRoundedRect, SmoothedCornersSpendTheirLengthAndStayInside)
{
    // s = 0.6, m = 4: each corner takes p = 6.4 of each edge.
    const float x = 10, y = 20, w = 40, h = 30, m = 4, s = 0.6f, p = 6.4f;
    const auto path = brivane::makeSmoothRoundedRect({x, y}, {w, h}, m, s);
    const auto points = pointsOf(path);
    ASSERT_FALSE(points.empty());

    // Begins on the top edge p before the top-right corner.
    juce::Path::Iterator first(path);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_NEAR(first.x1, x + w - p, 1e-4f);
    EXPECT_NEAR(first.y1, y, 1e-4f);

    EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(x, y, w, h));

    // The straight edges end exactly p from each corner.
    std::vector<juce::Point<float>> ends;
    for (juce::Path::Iterator it(path); it.next();)
    {
        using It = juce::Path::Iterator;
        if (it.elementType == It::lineTo || it.elementType == It::startNewSubPath)
            ends.push_back({it.x1, it.y1});
        if (it.elementType == It::cubicTo)
            ends.push_back({it.x3, it.y3});
    }
    const juce::Point<float> junctions[] = {{x + w - p, y},     {x + w, y + p}, {x + w, y + h - p},
                                            {x + w - p, y + h}, {x + p, y + h}, {x, y + h - p},
                                            {x, y + p},         {x + p, y}};
    for (const auto j : junctions)
        EXPECT_TRUE(
            std::any_of(ends.begin(), ends.end(), [j](auto e) { return e.getDistanceFrom(j) < 1e-4f; }))
            << j.toString();

    // The middle of each corner is on the circle of radius m around the corner's centre.
    const auto inward = m * (1.0f - 1.0f / std::sqrt(2.0f));
    const struct
    {
        float kx, ky, dx, dy;
    } corners[] = {{x + w, y, -1, 1}, {x + w, y + h, -1, -1}, {x, y + h, 1, -1}, {x, y, 1, 1}};
    for (const auto& k : corners)
    {
        EXPECT_TRUE(path.contains(k.kx + k.dx * (inward + 0.02f), k.ky + k.dy * (inward + 0.02f)));
        EXPECT_FALSE(path.contains(k.kx + k.dx * (inward - 0.02f), k.ky + k.dy * (inward - 0.02f)));
    }

    // Inside the rectangle, clockwise on screen (positive area), about the area of a plain rounded one.
    float area = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto a = points[i], b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
        EXPECT_GE(a.x, x - 1e-3f);
        EXPECT_LE(a.x, x + w + 1e-3f);
    }
    EXPECT_GT(area, 0.0f);
    EXPECT_NEAR(area / 2, w * h - 4 * (1 - juce::MathConstants<float>::pi / 4) * m * m, 6.0f);

    // Every corner is the same shape turned: compare the mirror images of the four corners.
    const auto cornerPoint = [&](float fx, float fy) { return path.contains(fx, fy); };
    for (float d = 0.3f; d < p; d += 0.4f)
        for (float e = 0.3f; e < p; e += 0.4f)
        {
            const bool tl = cornerPoint(x + d, y + e);
            EXPECT_EQ(tl, cornerPoint(x + w - d, y + e)) << d << " " << e;
            EXPECT_EQ(tl, cornerPoint(x + w - d, y + h - e)) << d << " " << e;
            EXPECT_EQ(tl, cornerPoint(x + d, y + h - e)) << d << " " << e;
        }
}
