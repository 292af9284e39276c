/*
 * Draws a needle meter in two layers. Paint renders the static face through paintFace into an
 * image at device pixel size, keeps it until the size or glow changes, and blits it under freshly
 * drawn needles and housing. Scale marks hold linear amplitude, and angleForPosition turns an
 * amplitude into an angle for needles, ticks, arcs and percentage dots alike, so they agree.
 * Lengths are fractions of the meter's width W and most vertical places fractions of its height H,
 * so the drawing follows the component's size.
 */
#include "editor/DialMeter.h"

#include "look/KnobGeometry.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
namespace
{
// The needle's pivot lies on the centre line at this fraction of the meter's height, inside the
// housing below the window.
constexpr float pivotHeight = 0.6973f;

// Converts dB to linear amplitude with +3 dB as 1: 0 dB gives 10^(-0.15), about 0.708, and -20 dB
// about 0.071. Anything above +3 is held at 1.
float markPosition(float dB)
{
    return std::min(1.0f, std::pow(10.0f, (dB - 3.0f) / 20.0f));
}

// JUCE takes the kerning factor as a fraction of the font height, so letter spacing scales along
// with the text.
juce::Font makeFont(float height, int style, float horizontalScale = 1.0f, float kerning = 0.0f)
{
    return juce::Font(
        juce::FontOptions(height, style).withHorizontalScale(horizontalScale).withKerningFactor(kerning));
}
} // namespace

juce::GlyphArrangement centredLine(const juce::Font& font, const juce::String& text,
                                   juce::Point<float> centre, int first)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    if (glyphs.getNumGlyphs() == 0)
        return glyphs;
    // Clamped so that a text shorter than the skipped prefix still has one glyph to measure.
    first = std::min(first, glyphs.getNumGlyphs() - 1);
    const auto box = glyphs.getBoundingBox(first, -1, true);
    // The whole line moves, but by the offset of the measured part. For "-20" with first = 1, the
    // box around "20" lands on the centre and the minus sign sticks out to its left.
    glyphs.moveRangeOfGlyphs(0, -1, centre.x - box.getCentreX(), centre.y - box.getCentreY());
    return glyphs;
}

void drawCentredRotatedText(juce::Graphics& g, const juce::Font& font, const juce::String& text,
                            juce::Point<float> centre, float angle, int first)
{
    const auto glyphs = centredLine(font, text, centre, first);
    if (angle == 0.0f)
    {
        glyphs.draw(g);
        return;
    }
    // The turn is about the same point the text was centred on, so the text stays put as it
    // rotates. The saved state keeps the transform from reaching later drawing.
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));
    glyphs.draw(g);
}

juce::ColourGradient radialGradient(juce::Point<float> centre, float radius, juce::Colour inner,
                                    juce::Colour outer)
{
    // JUCE takes a radial gradient's radius from the distance between its two points, so the
    // second point may lie in any direction; here it is to the right.
    return juce::ColourGradient(inner, centre, outer, centre + juce::Point<float>(radius, 0.0f), true);
}

std::vector<ScaleMark> makeVuScale()
{
    struct Labelled
    {
        float dB, angle;
    };
    // Angles are in degrees from upright. Entries must ascend in dB, because the search for an
    // unlabelled mark's neighbours below relies on it.
    static constexpr Labelled labelled[] = {
        {-20.0f, -48.5f}, {-10.0f, -36.1f}, {-7.0f, -26.8f}, {-5.0f, -18.4f}, {-3.0f, -7.6f}, {-2.0f, -0.1f},
        {-1.0f, 7.7f},    {0.0f, 16.5f},    {1.0f, 26.0f},   {2.0f, 36.2f},   {3.0f, 48.1f}};
    static constexpr float unlabelled[] = {-6.0f, -4.0f, -0.5f, 0.5f, 1.5f, 2.5f};

    std::vector<ScaleMark> scale;
    for (const auto& mark : labelled)
    {
        // The labelled values are whole dB, so rounding loses nothing. The plus sign is added by
        // hand for values above 0, and 0 itself stays unsigned and black.
        const int rounded = (int)std::lround(mark.dB);
        scale.push_back({markPosition(mark.dB), (rounded > 0 ? "+" : "") + juce::String(rounded),
                         mark.dB > 0.0f, mark.angle});
    }
    for (const float dB : unlabelled)
    {
        // Finds the first labelled mark above dB; the one before it is the lower neighbour. Each
        // unlabelled value must lie strictly between -20 and +3, or high or low would point
        // outside the table.
        const auto high = std::find_if(std::begin(labelled), std::end(labelled),
                                       [dB](const Labelled& mark) { return mark.dB > dB; });
        const auto low = high - 1;
        const float position = markPosition(dB);
        const float lowPosition = markPosition(low->dB);
        // Interpolates in amplitude rather than dB, as angleForPosition does, so the added mark
        // does not bend the needle's travel. For -6, the position 0.355 lies between 0.316 (-7)
        // and 0.398 (-5), so t is about 0.47 and the angle about -22.8 degrees.
        const float t = (position - lowPosition) / (markPosition(high->dB) - lowPosition);
        scale.push_back({position, {}, dB > 0.0f, low->angle + (high->angle - low->angle) * t});
    }
    // The unlabelled marks were appended after the labelled ones, while angleForPosition needs
    // ascending positions.
    std::stable_sort(scale.begin(), scale.end(),
                     [](const ScaleMark& a, const ScaleMark& b) { return a.position < b.position; });
    return scale;
}

juce::Path makeWindowPath(float W, float H)
{
    const float cx = 0.5f * W;
    const float radius = 0.4638f * W;
    // The half angle at which the arc's ends are 0.407 W from the centre line, about 61 degrees,
    // so the arc meets the vertical sides exactly. The path's first point is the bottom left
    // corner, and the arc joins on to it with the left side.
    const float half = std::asin((0.407f * W) / radius);
    juce::Path path;
    path.startNewSubPath(cx - 0.407f * W, 0.5926f * H);
    path.addCentredArc(cx, 0.5607f * H, radius, radius, 0.0f, -half, half, false);
    path.lineTo(cx + 0.407f * W, 0.5926f * H);
    path.closeSubPath();
    return path;
}

void drawMeterShadow(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const float w = bounds.getWidth();
    juce::Path body;
    body.addRoundedRectangle(bounds, 0.0868f * w);
    const float spread = 0.022f * w;
    // The blur radius grows with the square of the width: a meter 200 wide has a spread of 4.4 and
    // a radius of 15, one 100 wide a radius of 4. The lower limit of 1 is there because JUCE
    // expects a positive shadow radius.
    const int radius = std::max(1, juce::roundToInt(0.75f * spread * spread));
    const juce::DropShadow shadow(juce::Colour(0x99000000), radius,
                                  {juce::roundToInt(0.018f * w), juce::roundToInt(0.025f * w)});
    shadow.drawForPath(g, body);
}

// The scale must arrive sorted by position with no two positions equal. Scale and caption are
// const, so the cached face cannot go stale through them.
DialMeter::DialMeter(std::vector<ScaleMark> sortedScale, juce::String captionText)
    : scale(std::move(sortedScale)), caption(std::move(captionText))
{
}

DialMeter::~DialMeter() = default;

void DialMeter::setNeedlePosition(float position)
{
    // NaN compares unequal even to itself, so a NaN position passes this test each time and
    // repaints the whole meter through needleArea.
    if (needlePositions[0] == position)
        return;
    // Only the strip the needle swept needs drawing again: the needles move thirty times a
    // second, and everything painted under the meter would be composed again with it.
    const auto before = needleArea(needlePositions[0]);
    // The old strip is measured before this line and the new one after it; their union erases the
    // needle where it was and draws it where it is.
    needlePositions[0] = position;
    repaint(before.getUnion(needleArea(position)).getIntersection(getLocalBounds()));
}

// Pivot and needle length must match those in paint, or a moved needle would leave traces outside
// the repainted strip.
juce::Rectangle<int> DialMeter::needleArea(float position) const
{
    const float W = (float)getWidth();
    const float H = (float)getHeight();
    const juce::Point<float> pivot(0.5f * W, pivotHeight * H);
    if (!std::isfinite(position))
        return getLocalBounds();
    const auto tip = along(pivot, 0.4607f * W, angleForPosition(position));
    // The line's width and a pixel of antialiasing either side, at any display scale.
    return juce::Rectangle<float>(pivot, tip).expanded(0.01f * W + 2.0f).getSmallestIntegerContainer();
}

void DialMeter::setGlow(juce::Colour colour, bool atTop)
{
    if (colour == glowColour && atTop == glowAtTop)
        return;
    glowColour = colour;
    glowAtTop = atTop;
    // The glow is painted into the face, so the cached image has to go; the next paint renders a
    // new one. The early return above spares that cost when nothing changed.
    faceCache = {};
    repaint();
}

// Picks the scale segment holding the position and interpolates its angles linearly. Neighbouring
// marks must differ in position, since their distance is the divisor.
float DialMeter::angleForPosition(float position) const
{
    const auto n = scale.size();
    if (n < 2)
        return 0.0f;
    // Starts at the last segment, which also serves positions past the end, where t exceeds 1.
    // Positions below the first mark take the first segment with a negative t: on the VU scale, 0
    // gives t of about -0.46 and an angle near -54 degrees, left of the -20 mark.
    size_t j = n - 1;
    for (size_t i = 1; i + 1 < n; ++i)
        if (scale[i].position >= position)
        {
            j = i;
            break;
        }
    const auto& a = scale[j - 1];
    const auto& b = scale[j];
    const float t = (position - a.position) / (b.position - a.position);
    return juce::degreesToRadians(a.angleDegrees + (b.angleDegrees - a.angleDegrees) * t);
}

void DialMeter::paint(juce::Graphics& g)
{
    const float W = (float)getWidth();
    const float H = (float)getHeight();
    if (W <= 0.0f || H <= 0.0f)
        return;

    // Includes display scale and any transform on the way to the screen, so a change of either
    // alters the pixel size and renews the face.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::roundToInt(W * s);
    const int ph = juce::roundToInt(H * s);
    // A size that rounds to no pixels in one direction shows nothing, like an empty component.
    if (pw <= 0 || ph <= 0)
        return;

    if (!faceCache.isValid() || faceCache.getWidth() != pw || faceCache.getHeight() != ph)
    {
        juce::Image image(juce::Image::ARGB, pw, ph, true, juce::NativeImageType());
        {
            juce::Graphics face(image);
            // Stretches by the rounded size rather than by s, so the face fills the image to its
            // edges. A width of 101 at scale 1.25 makes 126 pixels, a factor of 126/101 instead of
            // 1.25.
            face.addTransform(juce::AffineTransform::scale((float)pw / W, (float)ph / H));
            paintFace(face, {0.0f, 0.0f, W, H});
        }
        // Stored after the inner scope has destroyed the Graphics, so drawing into the image is
        // finished before it is blitted.
        faceCache = image;
        ++faceRenders;
    }
    {
        // The face was made at the physical pixel size: it goes on one image pixel per device
        // pixel, nearest the meter's origin, so the blit never resamples (its edges land within
        // one device pixel of the bounds).
        juce::Graphics::ScopedSaveState state(g);
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed(faceCache, juce::AffineTransform::scale(1.0f / s));
    }

    const float cx = 0.5f * W;
    const juce::Point<float> pivot(cx, pivotHeight * H);
    {
        juce::Graphics::ScopedSaveState state(g);
        // The pivot lies below the window, so this clip cuts off the lower end of each needle and
        // keeps the rest inside the frame.
        g.reduceClipRegion(makeWindowPath(W, H));
        for (const float v : needlePositions)
        {
            const float a = angleForPosition(v);
            const auto joint = along(pivot, 0.196f * W, a);
            const auto tip = along(pivot, 0.4607f * W, a);
            g.setColour(needleBaseColour);
            g.drawLine({pivot, joint}, 0.01f * W);
            g.setColour(needleColour);
            g.drawLine({joint, tip}, 0.01f * W);
        }
    }

    // Drawn after the needles with the window clip lifted, so the housing lies over them. The neck
    // runs from the window's flat bottom at 0.5926 H down 0.1749 H to the plate's top at 0.7675 H
    // and spans the pivot's height.
    const juce::Colour housing(0xff151515);
    g.setColour(housing);
    g.fillRect(juce::Rectangle<float>(cx - 0.0671f * W, 0.5926f * H, 0.1342f * W, 0.1749f * H));
    const juce::Rectangle<float> plate(cx - 0.093f * W, 0.7675f * H, 0.186f * W, 0.1852f * H);
    g.fillRoundedRectangle(plate, 0.0103f * W);
    g.setColour(juce::Colour(0xff3a3a3a));
    // Ribs are placed symmetrically about the centre line. The outer two are flush with the neck's
    // edges, as 0.0646 W plus half a rib, 0.0025 W, is its half width of 0.0671 W.
    for (const float k : {-1.0f, -0.6f, -0.27f, 0.27f, 0.6f, 1.0f})
        g.fillRect(
            juce::Rectangle<float>(cx + k * 0.0646f * W - 0.0025f * W, 0.5926f * H, 0.005f * W, 0.1749f * H));
    g.drawRoundedRectangle(plate.reduced(0.0025f * W), 0.0103f * W, 0.005f * W);

    const juce::Point<float> screw(cx, 0.8704f * H);
    const float diameter = 0.1136f * W;
    g.setColour(housing);
    g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(screw));
    g.setColour(juce::Colour(0xff2a2a2a));
    g.drawEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(screw).reduced(0.0025f * W),
                  0.005f * W);
    g.setColour(juce::Colours::black);
    g.fillRect(juce::Rectangle<float>(0.0124f * W, 0.093f * W).withCentre(screw));
}

void DialMeter::paintFace(juce::Graphics& g, juce::Rectangle<float> area) const
{
    juce::Graphics::ScopedSaveState whole(g);
    const float W = area.getWidth();
    const float H = area.getHeight();
    const float cx = 0.5f * W;
    const float corner = 0.0868f * W;

    // Body.
    g.setGradientFill(juce::ColourGradient(bodyTopColour, 0.0f, 0.0f, bodyBottomColour, 0.0f, H, false));
    g.fillRoundedRectangle(0.0f, 0.0f, W, H, corner);

    // Rim, lamp reflection and highlight share one band.
    const float t = 0.008f * W;
    juce::Path inner;
    // Inset by half the stroke width, so the rim's outer edge falls on the body's edge. The size
    // is kept from going negative.
    inner.addRoundedRectangle(t / 2.0f, t / 2.0f, std::max(0.0f, W - t), std::max(0.0f, H - t),
                              corner - t / 2.0f);
    juce::Path rim;
    juce::PathStrokeType(t).createStrokedPath(rim, inner);
    g.setGradientFill(juce::ColourGradient(rimLightColour, 0.0f, 0.0f, rimDarkColour, W, H, false));
    g.fillPath(rim);
    const float ky = glowAtTop ? 0.0249999762f : 0.975f;
    // Fades to the same colour at zero alpha, so the hue holds while the glow dies away. Filling
    // the rim path confines the light to the band.
    g.setGradientFill(
        radialGradient({0.027f * W, ky * H}, 0.16f * W, glowColour, glowColour.withAlpha((juce::uint8)0)));
    g.fillPath(rim);
    g.setGradientFill(radialGradient({0.072f * W, t / 2.0f}, 0.06f * W, juce::Colour(0xfffffdcd),
                                     juce::Colour(0x00fffdcd)));
    g.fillPath(rim);

    // Window frame and paper.
    const auto window = makeWindowPath(W, H);
    g.setColour(juce::Colour(0xff3a332c));
    // The stroke is centred on the outline and the paper is filled afterwards, covering the inner
    // half, so 0.0186 W of frame remains visible.
    g.strokePath(window, juce::PathStrokeType(0.0372f * W));
    g.setGradientFill(radialGradient({0.397f * W, 0.459f * H}, 0.42f * W, faceCentreColour, faceEdgeColour));
    g.fillPath(window);

    juce::Graphics::ScopedSaveState clip(g);
    // Stays in force to the end of the method: the shadows, the light, the scale and the caption
    // are all cut at the window's edge.
    g.reduceClipRegion(window);

    // Inner shadow: nested strokes whose alphas multiply out to a Gaussian edge.
    {
        const float d = 0.062f * W;
        const float step = 3.0f * d / 48.0f;
        float e[50];
        // e[i] is the share of the paper's colour left in the i-th band inward from the edge, each
        // band d / 16 wide. The first keeps about 0.62, a shadow of some 38 %, and e[49] = 1
        // stands for unshaded paper.
        for (int i = 1; i <= 49; ++i)
            e[i] = i == 49 ? 1.0f : 1.0f - 0.39f * std::erfc((((float)i - 0.5f) * step / d) / 1.41421354f);
        for (int i = 1; i <= 48; ++i)
        {
            // Stroke i reaches i steps inward, so band k is covered by strokes k to 48. Their
            // remainders e[i] / e[i + 1] multiply to e[k] / e[49], which is e[k], apart from the
            // rounding to 8 bits.
            const float alpha = 1.0f - e[i] / e[i + 1];
            const int a8 = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt(alpha * 255.0f);
            g.setColour(juce::Colour(0x3a1600).withAlpha((juce::uint8)a8));
            g.strokePath(window, juce::PathStrokeType(2.0f * (float)i * step));
        }
    }

    // Vignette.
    {
        juce::ColourGradient vignette =
            radialGradient({cx, 0.4f * H}, 0.47f * W, juce::Colour(0x003a1600), juce::Colour(0x733a1600));
        // Holds the vignette clear out to 0.851 of its radius of 0.47 W, which is 0.4 W; it then
        // darkens over the last 0.07 W.
        vignette.addColour(0.85106384, juce::Colour(0x003a1600));
        g.setGradientFill(vignette);
        g.fillPath(window);
    }

    // Top light: a squashed glow on the arch.
    {
        const float arcTop = 0.5607f * H - 0.4638f * W;
        juce::ColourGradient light =
            radialGradient({cx, arcTop}, 0.6f * W, juce::Colour(0x99ffb964), juce::Colour(0x00ffb964));
        light.addColour(0.35, juce::Colour(0x4cffb964));
        juce::Graphics::ScopedSaveState squash(g);
        // Squashes gradient and ellipse together about the top of the arch, so the light reaches
        // 0.6 W sideways but 0.21 W down.
        g.addTransform(juce::AffineTransform::scale(1.0f, 0.35f, cx, arcTop));
        g.setGradientFill(light);
        g.fillEllipse(cx - 0.6f * W, arcTop - 0.6f * W, 1.2f * W, 1.2f * W);
    }

    // Without two marks there are no angles to draw at, so the face ends here, without the caption
    // too.
    if (scale.size() < 2)
        return;

    const juce::Point<float> pivot(cx, pivotHeight * H);
    const float R = 0.4339f * W;
    // Ends up at the last mark that is not red, which is 0 dB on the VU scale; if all marks are
    // red, the first one serves.
    const ScaleMark* zero = &scale.front();
    for (const auto& mark : scale)
        if (!mark.red)
            zero = &mark;
    const float zeroPosition = zero->position;

    // Scale arcs.
    {
        juce::Path black;
        // JUCE measures arc angles clockwise from the top, as angleForPosition does, so the values
        // pass straight through. Both arcs meet at the zero mark.
        black.addCentredArc(pivot.x, pivot.y, R, R, 0.0f, angleForPosition(scale.front().position),
                            angleForPosition(zeroPosition), true);
        g.setColour(scaleColour);
        g.strokePath(black, juce::PathStrokeType(0.0068f * W));
        juce::Path red;
        red.addCentredArc(pivot.x, pivot.y, R, R, 0.0f, angleForPosition(zeroPosition),
                          angleForPosition(scale.back().position), true);
        g.setColour(redZoneColour);
        g.strokePath(red, juce::PathStrokeType(0.012f * W));
    }

    // Ticks and dB labels.
    const auto labelFont = makeFont(0.0402f * W, juce::Font::bold, 0.85f);
    for (const auto& mark : scale)
    {
        g.setColour(mark.red ? redZoneColour : scaleColour);
        const float a = angleForPosition(mark.position);
        const float length = mark.text.isEmpty() ? 0.0134f * W : 0.0227f * W;
        // Ticks start at the black arc's inner edge, half its 0.0068 W thickness below R, and
        // reach further out when labelled.
        g.drawLine({along(pivot, R - 0.0034f * W, a), along(pivot, R + length, a)}, 0.0068f * W);
        if (mark.text.isEmpty())
            continue;
        // Signs hang outside: only the digits are centred.
        const int first = mark.text.startsWithChar('+') || mark.text.startsWithChar('-') ? 1 : 0;
        drawCentredRotatedText(g, labelFont, mark.text, along(pivot, R + 0.0455f * W, a), a, first);
    }

    // "VU" legends.
    const float legendAngle = juce::degreesToRadians(22.5f);
    g.setColour(scaleColour);
    drawCentredRotatedText(g, labelFont, "VU", along(pivot, 0.5413f * W, -legendAngle), -legendAngle);
    g.setColour(redZoneColour);
    drawCentredRotatedText(g, labelFont, "VU", along(pivot, 0.5413f * W, legendAngle), legendAngle);

    // Percentage ring: 100 % on the 0 mark.
    g.setColour(scaleColour);
    const auto percentFont = makeFont(0.024f * W, juce::Font::bold);
    for (int p = 10; p <= 100; p += 10)
    {
        // The percentage is a share of the zero mark's amplitude. On the VU scale 50 falls at
        // 0.354, almost on the -6 mark at 0.355, and 10 falls on the -20 mark. Every ten gets a
        // dot, every twenty a number.
        const float a = angleForPosition(((float)p / 100.0f) * zeroPosition);
        const float dot = 0.0144f * W;
        g.fillEllipse(juce::Rectangle<float>(dot, dot).withCentre(along(pivot, R - 0.0124f * W, a)));
        if (p % 20 == 0)
            drawCentredRotatedText(g, percentFont, juce::String(p), along(pivot, R - 0.0372f * W, a), a);
    }

    g.setColour(captionColour);
    drawCentredRotatedText(g, makeFont(0.0396f * W, juce::Font::plain, 1.0f, 0.2f), caption,
                           {cx, 0.4805f * H}, 0.0f);
}
} // namespace brivane
