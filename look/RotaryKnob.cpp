/*
 * Draws rotary sliders, either in one of five special knob styles or as a plain knob with a well,
 * an optional value arc and a cap. drawRotarySlider snaps the box to the pixel grid, turns the
 * slider position into an angle and picks the style from the component's properties. The special
 * styles get their centre, outer radius and angle in a Knob and build on the small circle, arc and
 * marker helpers. The metal cap and the plain knob's well and cap do not depend on the angle, so
 * they go through image caches and their indicators are painted on top.
 */
#include "look/ColourMaths.h"
#include "look/ComponentProperties.h"
#include "look/KnobGeometry.h"
#include "look/KnobImageCache.h"
#include "look/LookAndFeel.h"
#include "look/PixelSnapping.h"
#include "look/Theme.h"

#include <cmath>

namespace brivane
{
namespace
{
using Point = juce::Point<float>;
constexpr float pi = juce::MathConstants<float>::pi;

// Degenerate circles are skipped: a tiny knob must not hand JUCE a gradient of zero length.
void fillCircle(juce::Graphics& g, Point centre, float radius)
{
    if (radius > 0.0f)
        g.fillEllipse(circle(centre, radius));
}

void outlineCircle(juce::Graphics& g, Point centre, float radius, juce::Colour colour, float thickness)
{
    if (radius <= 0.0f)
        return;
    g.setColour(colour);
    g.drawEllipse(circle(centre, radius), thickness);
}

void fillShadedCircle(juce::Graphics& g, Point centre, float radius, juce::Colour top, juce::Colour bottom)
{
    // This check has to come before the gradient is built; the one inside fillCircle would come
    // too late to prevent a zero-length gradient.
    if (radius <= 0.0f)
        return;
    g.setGradientFill(juce::ColourGradient::vertical(top, centre.y - radius, bottom, centre.y + radius));
    fillCircle(g, centre, radius);
}

// Lit from the upper left: the gradient runs along the diagonal of the disc.
void fillDiagonalCircle(juce::Graphics& g, Point centre, float radius, juce::Colour from, juce::Colour to)
{
    if (radius <= 0.0f)
        return;
    // The gradient ends about 0.85 of the radius from the centre, so the outermost slivers take
    // the plain end colours.
    const Point offset(0.6f * radius, 0.6f * radius);
    g.setGradientFill(juce::ColourGradient(from, centre - offset, to, centre + offset, false));
    fillCircle(g, centre, radius);
}

void fillKnobSkirt(juce::Graphics& g, const juce::Path& outline, Point centre, float radius)
{
    if (radius <= 0.0f)
        return;
    juce::ColourGradient skirt = juce::ColourGradient::vertical(juce::Colour(0xff252423), centre.y - radius,
                                                                juce::Colour(0xff030303), centre.y + radius);
    // The top colour is held for the first 55 percent of the height: at radius 20, 22 of the 40
    // units stay flat before the fall to near black.
    skirt.addColour(0.55, juce::Colour(0xff252423));
    g.setGradientFill(skirt);
    g.fillPath(outline);
}

// A chevron whose legs start `along` out and `across` to either side and meet at tipRadius.
void drawSkirtMarker(juce::Graphics& g, Point centre, float angle, float tipRadius, float alongDistance,
                     float across, float thickness)
{
    if (thickness <= 0.0f)
        return;
    // The leg starts are put in polar form so that they turn with the knob. With alongDistance
    // 0.76 and across 0.11, theta is about 0.144 radians and legStart about 0.768.
    const float theta = std::atan2(across, alongDistance);
    const float legStart = std::hypot(across, alongDistance);
    juce::Path marker;
    marker.startNewSubPath(along(centre, legStart, angle - theta));
    marker.lineTo(along(centre, tipRadius, angle));
    marker.lineTo(along(centre, legStart, angle + theta));
    g.setColour(juce::Colour(0xffd8d4b8));
    g.strokePath(marker,
                 juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Highlight arcs of a knob rim, in degrees clockwise from twelve o'clock.
struct RimArcs
{
    juce::Graphics& g;
    Point centre;
    float thickness;

    // The angles are fixed to the screen, not the knob, so the highlights stay still while the
    // outline turns. An end past 360 carries the arc over the top: 225 to 380 stops 20 degrees
    // beyond twelve o'clock.
    void operator()(juce::Colour colour, float radius, float fromDegrees, float toDegrees) const
    {
        if (radius <= 0.0f)
            return;
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, juce::degreesToRadians(fromDegrees),
                          juce::degreesToRadians(toDegrees), true);
        g.setColour(colour);
        g.strokePath(arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    }
};

// Paints back to front: a black disc 1.5 units larger than the cap, the shaded body, 48 radial
// ticks, then the brushed face. The pointer is left to the caller, because this result is cached
// without the angle.
void drawMetalCap(juce::Graphics& g, Point centre, float radius)
{
    g.setColour(juce::Colours::black);
    fillCircle(g, centre, radius + 1.5f);
    fillShadedCircle(g, centre, radius, juce::Colour(0xff2a2a2a), juce::Colour(0xff070707));

    g.setColour(juce::Colour(0xff3c3c3c));
    for (int i = 0; i < 48; ++i)
    {
        const float t = (float)i * 2.0f * pi / 48.0f;
        g.drawLine({along(centre, 0.9f * radius, t), along(centre, radius, t)}, 1.0f);
    }

    // The brushed face: grey wedges whose level follows two highlights across the disc.
    const float inner = 0.74f * radius;
    if (inner > 0.0f)
    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path face;
        face.addEllipse(circle(centre, inner));
        g.reduceClipRegion(face);
        for (int i = 0; i < 120; ++i)
        {
            const float t0 = (float)i * 2.0f * pi / 120.0f;
            const float t1 = (float)(i + 1) * 2.0f * pi / 120.0f;
            const float m = (t0 + t1) / 2.0f;
            // The level stays between 0.20 and 0.96. The first cosine has two peaks per turn, at
            // 0.4 radians and directly opposite, and the second adds six faint ripples.
            const float v = 0.58f + 0.3f * std::cos(2.0f * m - 0.8f) + 0.08f * std::cos(6.0f * m);
            const auto q = (juce::uint8)unitToByte(v);
            juce::Path wedge;
            // Each wedge spans 3 degrees and its straight outer side cuts inside its corner
            // radius, so the corners are put 5 percent beyond the clip circle to leave no gap at
            // the face's edge.
            wedge.addTriangle(centre, along(centre, 1.05f * inner, t0), along(centre, 1.05f * inner, t1));
            g.setColour(juce::Colour(q, q, q));
            g.fillPath(wedge);
        }
        fillShadedCircle(g, centre, inner, juce::Colour(0x38ffffff), juce::Colour(0x2e000000));
    }
    // Drawn after the saved state is restored, since the face's clip would cut away the outer half
    // of this stroke.
    outlineCircle(g, centre, inner, juce::Colour(0xb2000000), 1.0f);
}

// The metal cap is painted once per radius, sub-pixel position and scale, then blitted.
void drawCachedMetalCap(juce::Graphics& g, Point centre, float radius)
{
    const float scale = knobs::wholePixelScale(g);
    // A scale of 0 is taken to mean that no cached image can be used, and a radius or centre that
    // is not finite gives no usable pixel box; both cases paint directly.
    if (scale == 0.0f || !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
    {
        drawMetalCap(g, centre, radius);
        return;
    }

    // The black disc reaches radius + 1.5, which leaves 2 units of margin. The box is then widened
    // to whole units: radius 20 at centre x 30.25 spans 6.75 to 53.75, so ix is 6 and ex is 54, or
    // 96 pixels at scale 2.
    const float half = radius + 3.5f;
    const Point topLeft = centre - Point(half, half);
    const int ix = knobs::clampedInt(std::floor(topLeft.x));
    const int iy = knobs::clampedInt(std::floor(topLeft.y));
    const int ex = knobs::clampedInt(std::ceil(topLeft.x + 2.0f * half));
    const int ey = knobs::clampedInt(std::ceil(topLeft.y + 2.0f * half));
    // Subtracted as doubles because the distance between two clamped ints may not fit an int.
    const double pixelWidth = std::nearbyint(((double)ex - (double)ix) * scale);
    const double pixelHeight = std::nearbyint(((double)ey - (double)iy) * scale);
    if (pixelWidth > knobs::largestCachedSide || pixelHeight > knobs::largestCachedSide)
    {
        drawMetalCap(g, centre, radius);
        return;
    }

    // The key holds the centre relative to the box's whole-unit corner, so knobs of equal radius
    // and scale whose centres differ by whole units share one image. The painter has to use
    // localCentre as well, or the first knob's position would be baked in.
    const Point localCentre = centre - Point((float)ix, (float)iy);
    const knobs::MetalCapKey key{radius, localCentre.x, localCentre.y, scale};
    auto& cache = knobs::metalCapCache();
    const auto* image = cache.find(key);
    if (image == nullptr)
        image = &cache.add(key, knobs::renderAtScale(pixelWidth, pixelHeight, scale, {},
                                                     [&](juce::Graphics& ig)
                                                     { drawMetalCap(ig, localCentre, radius); }));
    knobs::blitAtScale(g, *image, scale, {(float)ix, (float)iy});
}

struct Knob
{
    juce::Graphics& g;
    Point c;
    float r0;
    float angle;
};

void drawScrew(const Knob& k)
{
    auto& g = k.g;
    const float d = 1.24f * k.r0;
    if (d <= 0.0f)
        return;
    g.setColour(juce::Colour(0xff050505));
    fillCircle(g, k.c, 0.66f * d);
    fillShadedCircle(g, k.c, d / 2.0f, juce::Colour(0xff3a3a3a), juce::Colour(0xff9a9a9a));
    g.setColour(juce::Colours::black);
    g.drawLine({along(k.c, 0.45f * d, k.angle), along(k.c, 0.45f * d, k.angle + pi)},
               std::max(0.18f * d, 1.0f));
}

void drawAluminiumCap(const Knob& k, juce::Colour colour)
{
    auto& g = k.g;
    const auto c = k.c;
    g.setColour(juce::Colour(0xff0c0c0c));
    fillCircle(g, c, k.r0 - 2.0f);

    const float ra = 0.95f * (k.r0 - 2.0f);
    if (ra <= 0.0f)
        return;
    juce::ColourGradient face(colour.brighter(0.3f), c.x - 0.7f * ra, c.y - ra, colour.darker(0.2f),
                              c.x + 0.7f * ra, c.y + ra, false);
    face.addColour(0.5, colour);
    g.setGradientFill(face);
    fillCircle(g, c, ra);

    {
        // A brushed band across the cap along the knob direction, with a dark and a light edge
        // kept on the sides that face away from and towards the light.
        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addEllipse(circle(c, ra));
        g.reduceClipRegion(clip);
        const auto rotation = juce::AffineTransform::rotation(k.angle, c.x, c.y);
        const float width = 0.22f * ra;
        // Keeps the band's dark edge towards the upper left. At angle 0 the sum is 1 and the dark
        // strip lies on the left; at pi it is -1, so the strip swaps sides in the unrotated band
        // and the rotation brings it back to the left.
        const float side = std::sin(k.angle) + std::cos(k.angle) > 0.0f ? 1.0f : -1.0f;
        const auto band = [&](float x0, float x1, juce::Colour bandColour)
        {
            juce::Path strip;
            strip.addRectangle(juce::Rectangle<float>::leftTopRightBottom(std::min(x0, x1), c.y - ra,
                                                                          std::max(x0, x1), c.y + ra));
            strip.applyTransform(rotation);
            g.setColour(bandColour);
            g.fillPath(strip);
        };
        band(c.x - width / 2.0f, c.x + width / 2.0f, colour.darker(0.08f));
        band(c.x - 0.5f * side * width, c.x - 0.38f * side * width, colour.darker(0.9f));
        band(c.x + 0.38f * side * width, c.x + 0.5f * side * width, colour.brighter(0.6f));
    }
    outlineCircle(g, c, ra, juce::Colour(0x59000000), 0.5f);
}

void drawMetalCapKnob(const Knob& k)
{
    auto& g = k.g;
    const float rm = std::max(k.r0 - 3.5f, 0.0f);
    drawCachedMetalCap(g, k.c, rm);

    g.setColour(juce::Colour(0xff111111));
    // The pointer changes colour at the edge of the brushed face, with a 2 unit gap at the join.
    // The factor 0.74 has to stay equal to the one in drawMetalCap.
    g.drawLine({k.c, along(k.c, 0.74f * rm - 1.0f, k.angle)}, 1.5f);
    g.setColour(juce::Colour(0xffe8e8e8));
    g.drawLine({along(k.c, 0.74f * rm + 1.0f, k.angle), along(k.c, rm - 1.0f, k.angle)}, 1.5f);
}

// Tiers are stacked from the outside in as fractions of r1: the skirt, discs at 0.76 and 0.64, and
// a ring at 0.47 on which the position dot is centred. Only the outline, dot and marker use the
// angle.
void drawTieredCap(const Knob& k, bool withMarker)
{
    auto& g = k.g;
    const auto c = k.c;
    const float r1 = k.r0 - 1.0f;
    if (r1 <= 0.0f)
        return;

    const auto outline = makeKnobOutline(true, c, r1, k.angle);
    fillKnobSkirt(g, outline, c, r1);
    const RimArcs rim{g, c, std::max(0.05f * r1, 1.0f)};
    rim(juce::Colour(0xff47453f), 0.96f * r1, 225.0f, 380.0f);
    rim(juce::Colour(0xff8a8a86), (r1 + 0.76f * r1) / 2.0f, 240.0f, 300.0f);
    g.setColour(juce::Colours::black);
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    fillShadedCircle(g, c, 0.76f * r1, juce::Colour(0xff3c3c3b), juce::Colour(0xff252524));
    outlineCircle(g, c, 0.76f * r1, juce::Colour(0x99000000), 1.0f);

    const float rt = 0.64f * r1;
    fillDiagonalCircle(g, c, rt, juce::Colour(0xff3a3938), juce::Colour(0xff232120));
    outlineCircle(g, c, rt, juce::Colour(0xb2000000), 1.0f);
    outlineCircle(g, c, 0.47f * r1, juce::Colour(0x4c000000), 1.0f);

    g.setColour(juce::Colour(0xffd8d4b8));
    fillCircle(g, along(c, 0.47f * r1, k.angle), 0.065f * r1);

    if (withMarker)
        drawSkirtMarker(g, c, k.angle, 0.98f * r1, 0.76f * r1, 0.11f * r1, 0.04f * r1);
}

void drawPointerKnob(const Knob& k, const PointerShape& row)
{
    auto& g = k.g;
    const auto c = k.c;
    const float a = k.angle;
    // Scaled by whichever reaches further, pointer or skirt, so both fit within r0 less 1 unit.
    // With r0 21, length 1.25 and skirtRadius 1, radius is 16 and the pointer's length comes to
    // 20.
    const float radius = (k.r0 - 1.0f) / std::max(row.length, row.skirtRadius);
    if (radius <= 0.0f)
        return;
    const float rc = row.capRadius * radius;
    const auto rotation = juce::AffineTransform::rotation(a, c.x, c.y);

    const auto pointer = makePointerPath(row, c, radius, a);
    const auto outline = makeKnobOutline(row.fluted, c, radius, a);
    fillKnobSkirt(g, outline, c, radius);
    const RimArcs rim{g, c, std::max(0.05f * radius, 1.0f)};
    rim(juce::Colour(0xff47453f), 0.96f * radius, 225.0f, 380.0f);
    rim(juce::Colour(0xff8a8a86), (radius + rc) / 2.0f, 240.0f, 300.0f);
    g.setColour(juce::Colours::black);
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    // Shaded across the bar's width.
    const float hb = row.baseWidth * radius / 2.0f;
    const Point across(hb * std::cos(a), hb * std::sin(a));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff353535), c - across, juce::Colour(0xff1e1e1e),
                                           c + across, false));
    g.fillPath(pointer);
    g.setColour(juce::Colour(0x99000000));
    g.strokePath(pointer, juce::PathStrokeType(1.0f));

    const float ht = row.tipWidth * radius / 2.0f;
    const float tipY = c.y + row.length * radius - 0.5f;
    g.setColour(juce::Colour(0xff6a6a6a));
    g.drawLine({Point(c.x - ht + 0.12f * radius, tipY).transformedBy(rotation),
                Point(c.x + ht - 0.12f * radius, tipY).transformedBy(rotation)},
               1.0f);

    fillDiagonalCircle(g, c, rc, juce::Colour(0xff48484a), juce::Colour(0xff2a2a2b));
    outlineCircle(g, c, rc, juce::Colour(0xb2000000), 1.0f);

    drawSkirtMarker(g, c, a, row.skirtRadius * radius, row.markerInner * radius, row.markerSpread * radius,
                    row.markerThickness * radius);
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float a0, float a1, juce::Slider& slider)
{
    const auto& theme = *currentTheme;
    const auto& properties = slider.getProperties();

    const auto grid = pixelGridFor(slider);
    auto box = snapToPixelGrid(grid, slider, {(float)x, (float)y}, {(float)width, (float)height});
    if (!std::isfinite(box.getX()) || !std::isfinite(box.getY()) || !std::isfinite(box.getWidth()) ||
        !std::isfinite(box.getHeight()))
        box = juce::Rectangle<int>(x, y, width, height).toFloat();

    // With one unusable limit the pair collapses to 0, which draws the knob at angle 0 whatever
    // the position.
    if (!std::isfinite(a0) || !std::isfinite(a1))
        a0 = a1 = 0.0f;
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();
    // A range that crosses zero, such as -12 to 12, grows its arc from the middle of the travel,
    // any other from the start.
    const bool bipolar = minimum < 0.0 && maximum > 0.0;
    float originAngle = bipolar ? (a0 + a1) / 2.0f : a0;
    // An origin outside the range is held at its end; one that is no number is ignored.
    if (const auto origin = propertyAsFiniteNumber(properties, "valueArcOrigin"); origin && maximum > minimum)
    {
        // The slider's own mapping is used so that skewed ranges place the origin correctly. On a
        // linear 0 to 10 range an origin of 5 gives 0.5, halfway between a0 and a1. finiteOr must
        // act before the clamp, which lets NaN through.
        const double proportion = slider.valueToProportionOfLength(juce::jlimit(minimum, maximum, *origin));
        originAngle = a0 + (a1 - a0) * (float)juce::jlimit(0.0, 1.0, finiteOr(proportion, 0.0));
    }

    // The knob fills the shorter side, sits at the left and is centred vertically: a box 60 by 40
    // puts the centre 20 from the left, one 40 by 60 puts it 30 from the top.
    const float s = std::max(std::min(box.getWidth(), box.getHeight()), 0.0f);
    const float r0 = s / 2.0f;
    const Point c(box.getX() + r0, box.getY() + (box.getHeight() - s) / 2.0f + r0);
    const float position = std::isfinite(sliderPosProportional) ? sliderPosProportional : 0.0f;
    const float a = a0 + position * (a1 - a0);
    const Knob knob{g, c, r0, a};

    // The first matching style wins, so a slider with several of these properties set shows only
    // the earliest one tested.
    if (propertyAsBool(properties, "screw"))
        return drawScrew(knob);
    if (const auto colour = aluminiumCapColour(properties["aluminiumCap"]))
        return drawAluminiumCap(knob, *colour);
    if (propertyAsBool(properties, "metalCap"))
        return drawMetalCapKnob(knob);
    if (propertyAsBool(properties, "tieredCap"))
        return drawTieredCap(knob, propertyAsBool(properties, "tieredMarker"));
    if (const auto* row = pointerShapeFor(properties))
        return drawPointerKnob(knob, *row);

    // The plain knob: body and cap come from the image cache at whole-number scales.
    const float bodySide = std::max(2.0f * r0 + 2.0f, 0.0f);
    // The key must hold whatever changes the painted pixels apart from position, so a new input to
    // the painter has to be added here. The leading 1, against 2 for the cap, keeps the two kinds
    // of key apart.
    std::vector<float> bodyKey{1.0f, 2.0f * r0};
    knobs::appendColour(bodyKey, theme.well);
    knobs::drawWithImageCache(g, std::move(bodyKey),
                              [c, r0, well = theme.well](juce::Graphics& pg)
                              {
                                  pg.setColour(well);
                                  fillCircle(pg, c, r0);
                              },
                              c - Point(r0 + 1.0f, r0 + 1.0f), {bodySide, bodySide});

    if (propertyAsBool(properties, "valueArc") && r0 > 2.0f)
    {
        juce::Path arc;
        // Sorted because the value may lie before the origin: with a0 -2.4, a1 2.4, origin 0 and
        // position 0.25, a is -1.2 and the arc runs from -1.2 to 0. The 2 unit stroke covers r0 -
        // 3 to r0 - 1.
        arc.addCentredArc(c.x, c.y, r0 - 2.0f, r0 - 2.0f, 0.0f, std::min(originAngle, a),
                          std::max(originAngle, a), true);
        const auto fill = juce::Slider::rotarySliderFillColourId;
        g.setColour(!slider.isEnabled()              ? theme.textDisabled
                    : slider.isColourSpecified(fill) ? slider.findColour(fill)
                                                     : theme.accentHover);
        g.strokePath(arc, juce::PathStrokeType(2.0f));
    }

    // Leaves 2 units of well between the arc and the cap. It is negative when r0 is under 5, which
    // is why the sizes below are clamped and the indicator is guarded.
    const float rk = r0 - 5.0f;
    // The size of one physical pixel in component units, 0.5 at scale 2.
    const float px = grid.scale > 0.0f && std::isfinite(grid.scale) ? 1.0f / grid.scale : 1.0f;
    const auto thumb = juce::Slider::thumbColourId;
    const auto capColour = slider.isColourSpecified(thumb) ? slider.findColour(thumb) : theme.faderCap;
    const auto bevel = theme.bevel;
    const float capSide = std::max(2.0f * rk + 2.0f, 0.0f);
    std::vector<float> capKey{2.0f, 2.0f * rk, px};
    knobs::appendColour(capKey, capColour);
    capKey.insert(capKey.end(), {bevel.capHighlight, bevel.shadow, bevel.cap});
    // Only the OKLab lightness changes: a rim one physical pixel wide lit from above, then a face
    // that is brightest across its middle.
    const auto paintCap = [c, rk, px, capColour, bevel](juce::Graphics& pg)
    {
        fillShadedCircle(pg, c, rk, shade(capColour, bevel.capHighlight), shade(capColour, -bevel.shadow));

        const float side = std::max(2.0f * rk - 2.0f * px, 0.0f);
        if (side <= 0.0f)
            return;
        const auto rim = shade(capColour, -bevel.cap);
        auto face = juce::ColourGradient::vertical(rim, c.y - rk, rim, c.y + rk);
        face.addColour(0.5, shade(capColour, bevel.cap));
        pg.setGradientFill(face);
        pg.fillEllipse(c.x - rk + px, c.y - rk + px, side, side);
    };
    knobs::drawWithImageCache(g, std::move(capKey), paintCap, c - Point(rk + 1.0f, rk + 1.0f),
                              {capSide, capSide});

    if (rk > 0.0f)
    {
        g.setColour(capColour.getPerceivedBrightness() > 0.65f ? theme.window : theme.textBright);
        g.drawLine({along(c, 0.35f * rk, a), along(c, rk - 1.0f, a)}, 1.5f);
    }
}
} // namespace brivane
