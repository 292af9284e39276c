#include "look/PixelSnapping.h"

#include <gtest/gtest.h>

namespace
{
using brivane::PixelGrid;

struct Face : juce::Component, brivane::PanelFace
{
    Face() : brivane::PanelFace(static_cast<juce::Component&>(*this)) {}
};

// The pixel edges of a snapped rectangle: left, top, right, bottom.
std::array<float, 4> pixelEdges(const PixelGrid& grid, juce::Rectangle<float> r)
{
    const auto s = grid.scale;
    return {r.getX() * s + grid.originX, r.getY() * s + grid.originY, r.getRight() * s + grid.originX,
            r.getBottom() * s + grid.originY};
}
} // namespace

TEST(PixelSnapping, EdgesRoundToWholePixelsWithoutAFace)
{
    const struct
    {
        PixelGrid grid;
        juce::Rectangle<float> rect;
        std::array<float, 4> pixels; // left, top, right, bottom
    } cases[] = {
        {{10.5f, 0.25f, 1.0f}, {0.0f, 0.0f, 20.0f, 10.0f}, {11, 0, 31, 10}},
        {{3.3f, 7.6f, 1.25f}, {2.0f, 1.0f, 10.0f, 6.0f}, {6, 9, 18, 16}},
        {{0.75f, 0.0f, 1.5f}, {0.5f, 0.5f, 3.0f, 3.0f}, {2, 1, 6, 5}},
        {{-3.25f, 1.5f, 2.0f}, {1.1f, 0.0f, 4.2f, 2.3f}, {-1, 2, 7, 6}},
        // Halves go away from zero on both sides of it.
        {{-2.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {-3, 1, -2, 2}},
    };

    juce::Component parent, c;
    parent.addAndMakeVisible(c);
    for (const auto& k : cases)
    {
        const auto snapped = brivane::snapToPixelGrid(k.grid, c, k.rect.getPosition(),
                                                      {k.rect.getWidth(), k.rect.getHeight()});
        const auto edges = pixelEdges(k.grid, snapped);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(edges[(size_t)i], k.pixels[(size_t)i], 1e-4f) << k.grid.scale << " edge " << i;
    }

    // The worked example in component units.
    const auto r = brivane::snapToPixelGrid({10.5f, 0.0f, 1.0f}, c, {0, 0}, {20, 10});
    EXPECT_FLOAT_EQ(r.getX(), 0.5f);
    EXPECT_FLOAT_EQ(r.getWidth(), 20.0f);
}

TEST(PixelSnapping, GridFollowsPositionsAndTransforms)
{
    juce::Component top, middle, c;
    top.setBounds(0, 0, 400, 300);
    middle.setBounds(7, 3, 200, 200);
    c.setBounds(5, 9, 50, 20);
    top.addAndMakeVisible(middle);
    middle.addAndMakeVisible(c);

    auto grid = brivane::pixelGridFor(c);
    EXPECT_FLOAT_EQ(grid.scale, 1.0f);
    EXPECT_FLOAT_EQ(grid.originX, 12.0f);
    EXPECT_FLOAT_EQ(grid.originY, 12.0f);

    // A scaled top level: positions inside it are in its units, times its scale.
    top.setTransform(juce::AffineTransform::scale(1.25f));
    middle.setTransform(juce::AffineTransform::translation(0.5f, 0.0f));
    grid = brivane::pixelGridFor(c);
    EXPECT_FLOAT_EQ(grid.scale, 1.25f);
    EXPECT_FLOAT_EQ(grid.originX, 12.5f * 1.25f);
    EXPECT_FLOAT_EQ(grid.originY, 12.0f * 1.25f);

    // Without a parent the component is its own top level.
    const auto own = brivane::pixelGridFor(top);
    EXPECT_FLOAT_EQ(own.originX, 0.0f);
    EXPECT_FLOAT_EQ(own.scale, 1.25f);
}

TEST(PixelSnapping, HorizontalEdgesMeetTheFaceInnerBorder)
{
    const struct
    {
        float scale;
        float x, width;    // the control, in face units
        float left, right; // expected pixel edges
    } cases[] = {
        // scale 1: inner border at pixels 4 and 995
        {1.0f, 5, 10, 4, 15},
        {1.0f, 6, 10, 6, 16},
        {1.0f, 2, 10, 4, 12},
        {1.0f, 984, 10, 984, 995},
        {1.0f, 983, 10, 983, 993},
        {1.0f, 989, 10, 989, 995},
        // scale 2: inset 8, inner border at 8 and 1991
        {2.0f, 4.5f, 10, 8, 29},
        {2.0f, 5.0f, 10, 10, 30},
        {2.0f, 990, 5, 1980, 1991},
        // scale 1.25: inset 5, inner border at 5 and 1244
        {1.25f, 4.8f, 8, 5, 16},
        {1.25f, 5.7f, 8, 7, 17},
        {1.25f, 987.6f, 7, 1235, 1244},
        // scale 1.5: inset 6, inner border at 6 and 1493
        {1.5f, 4.0f, 10, 6, 21},
    };

    for (const auto& k : cases)
    {
        Face face;
        juce::Component control;
        face.setBounds(0, 0, 1000, 300);
        face.setTransform(juce::AffineTransform::scale(k.scale));
        face.addAndMakeVisible(control);
        control.setBounds(juce::Rectangle<float>(k.x, 1.0f, k.width, 298.0f).getSmallestIntegerContainer());
        control.setTransform(juce::AffineTransform::translation(k.x - (float)control.getX(), 0.0f));

        const auto grid = brivane::pixelGridFor(control);
        ASSERT_FLOAT_EQ(grid.scale, k.scale);
        const auto edges =
            pixelEdges(grid, brivane::snapToPixelGrid(grid, control, {0, 0}, {k.width, 298.0f}));
        EXPECT_NEAR(edges[0], k.left, 1e-3f) << k.scale << " x " << k.x;
        EXPECT_NEAR(edges[2], k.right, 1e-3f) << k.scale << " x " << k.x;
        // Top and bottom are only rounded, though they lie next to the face's border.
        EXPECT_NEAR(edges[1], std::round(1.0f * k.scale), 1e-3f);
        EXPECT_NEAR(edges[3], std::round(299.0f * k.scale), 1e-3f);
    }
}

TEST(PixelSnapping, OnlyParentsCountAsTheFace)
{
    Face face;
    face.setBounds(0, 0, 1000, 300);
    const auto grid = brivane::pixelGridFor(face);
    const auto own = brivane::snapToPixelGrid(grid, face, {2, 0}, {10, 10});
    EXPECT_FLOAT_EQ(own.getX(), 2.0f);

    // A face that sits inside a window at a fractional offset has its border measured from there.
    juce::Component top, control;
    top.setBounds(0, 0, 1200, 400);
    top.addAndMakeVisible(face);
    face.setTransform(juce::AffineTransform::translation(10.5f, 0.0f));
    face.addAndMakeVisible(control);
    control.setBounds(4, 0, 20, 20);
    const auto inner = brivane::snapToPixelGrid(brivane::pixelGridFor(control), control, {0, 0}, {20, 20});
    // Face origin 10.5 rounds to 11, so the border is at pixel 15; the control's edge is at 14.5.
    EXPECT_FLOAT_EQ(inner.getX() + 14.5f, 15.0f);

    // A deeper descendant finds the nearest face through its parents.
    juce::Component deeper;
    control.addAndMakeVisible(deeper);
    deeper.setBounds(0, 0, 10, 10);
    const auto deep = brivane::snapToPixelGrid(brivane::pixelGridFor(deeper), deeper, {0, 0}, {10, 10});
    EXPECT_FLOAT_EQ(deep.getX() + 14.5f, 15.0f);
}
