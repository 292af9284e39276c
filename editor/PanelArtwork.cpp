/*
 * Paints the fixed artwork of the full layout: background, screw captions, pilot lamp, fuse,
 * lettering and AGC legends. Places and most sizes are fractions of the panel's width and height,
 * while the small captions use text boxes of fixed size. Later drawing covers earlier drawing, so
 * the order of calls matters, both in paintFullFace and within the lamp. The helpers share one
 * Graphics and leave their font, colour or gradient set in it, so paintFullFace sets its own again
 * before it draws more text.
 */
#include "editor/OmbrathanePanel.h"
#include "look/KnobGeometry.h"

#include <cmath>

namespace brivane
{
namespace
{
using namespace panelColours;

// The byte parameter selects the 0 to 255 form of withAlpha over the one taking a float from 0 to
// 1: 0x8C is 140 of 255, about 55 percent.
juce::Colour black(juce::uint8 alpha)
{
    return juce::Colours::black.withAlpha(alpha);
}

juce::Colour white(juce::uint8 alpha)
{
    return juce::Colours::white.withAlpha(alpha);
}

// With a transparent outer colour the disc fades out at its rim, which is how the lamp gets its
// soft shadows and glows.
void fillRadialCircle(juce::Graphics& g, juce::Point<float> c, float r, juce::Colour inner,
                      juce::Colour outer)
{
    g.setGradientFill(radialGradient(c, r, inner, outer));
    g.fillEllipse(circle(c, r));
}

void strokeArc(juce::Graphics& g, juce::Point<float> c, float r, float from, float to, juce::Colour colour,
               float thickness)
{
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, r, r, 0.0f, from, to, true);
    g.setColour(colour);
    g.strokePath(
        arc, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawBox(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float w, float h)
{
    g.drawText(text, juce::Rectangle<float>(w, h).withCentre(centre), juce::Justification::centred, false);
}

// The pilot lamp: a glowing bulb in a chrome bezel.
void paintLamp(juce::Graphics& g, juce::Point<float> P, float rL)
{
    // The bezel reaches from rL to r2, rm lies 45 percent of the way across it, and r3 is where
    // the bulb's light on it ends. For rL = 10 these are r2 = 14.2, rm = 11.89 and r3 = 12.31.
    const float r2 = 1.42f * rL;
    const float rm = rL + 0.45f * (r2 - rL);
    const float r3 = 1.231f * rL;

    const auto castCentre = P + juce::Point<float>(0.12f * rL, 0.18f * rL);
    fillRadialCircle(g, castCentre, 1.25f * r2, black(0x8C), black(0));
    fillRadialCircle(g, P, 2.0f * rL, lampGlow.withAlpha((juce::uint8)0x59),
                     lampGlow.withAlpha((juce::uint8)0));

    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path ring;
        ring.addEllipse(circle(P, r2));
        ring.addEllipse(circle(P, rL));
        // Even-odd filling leaves the band between the circles. Non-zero winding would include the
        // inner disc too, and the full discs painted below would no longer be confined to the
        // bezel.
        ring.setUsingNonZeroWinding(false);
        g.reduceClipRegion(ring);

        juce::ColourGradient chrome(chromeLight, P - juce::Point<float>(r2, r2), chromeShadow,
                                    P + juce::Point<float>(r2, r2), false);
        chrome.addColour(0.3, chromeMid);
        chrome.addColour(0.6, chromeDark);
        g.setGradientFill(chrome);
        g.fillEllipse(circle(P, r2));

        const auto highlight = P + juce::Point<float>(-0.45f * r2, -0.5f * r2);
        fillRadialCircle(g, highlight, 0.95f * r2, white(0x99), white(0));

        // Stops are fractions of r2. The shade holds up to the bulb's edge at 0.70, clears at 0.84
        // and darkens again to the rim, which makes the ring look rounded.
        auto depth = radialGradient(P, r2, black(0x73), black(0x99));
        depth.addColour(rL / r2, black(0x73));
        depth.addColour(rm / r2, black(0));
        g.setGradientFill(depth);
        g.fillEllipse(circle(P, r2));

        auto light =
            radialGradient(P, r3, lampGlow.withAlpha((juce::uint8)0x80), lampGlow.withAlpha((juce::uint8)0));
        light.addColour(rL / r3, lampGlow.withAlpha((juce::uint8)0x80));
        g.setGradientFill(light);
        g.fillEllipse(circle(P, r3));

        strokeArc(g, P, rm, -2.1f, -0.6f, white(0x8C), 0.045f * rL);
    }

    g.setColour(black(0xD9));
    // The radius is reduced by half the line's thickness, so the stroke's outer edge meets r2
    // exactly.
    g.drawEllipse(circle(P, r2 - 0.025f * rL), 0.05f * rL);

    // Drawn before the bulb, which hides all but the part that sticks out, mostly at the lower
    // right.
    fillRadialCircle(g, P + juce::Point<float>(0.08f * rL, 0.12f * rL), 1.15f * rL, black(0x73), black(0));

    auto bulb = radialGradient(P, rL, lampCore, lampEdge);
    bulb.addColour(0.3, lampInner);
    bulb.addColour(0.55, lampGlow);
    bulb.addColour(0.85, lampOuter);
    g.setGradientFill(bulb);
    g.fillEllipse(circle(P, rL));

    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path lamp;
        lamp.addEllipse(circle(P, rL));
        g.reduceClipRegion(lamp);
        fillRadialCircle(g, P, 0.45f * rL, lampCore, lampCore.withAlpha((juce::uint8)0));
        const auto V = P - juce::Point<float>(0.34f * rL, 0.4f * rL);
        // The shade deepens with distance from V, at the upper left. The bulb's farthest point is
        // about 1.53 rL away, so the darkest tone is nearly reached there.
        g.setGradientFill(radialGradient(V, 1.7f * rL, black(0), black(0x66)));
        g.fillEllipse(circle(P, rL));
        // The radius is half the ellipse's width, so the glint fades fully at its left and right
        // ends but keeps some brightness at top and bottom.
        g.setGradientFill(radialGradient(V, 0.275f * rL, white(0xCC), white(0)));
        g.fillEllipse(juce::Rectangle<float>(0.55f * rL, 0.34f * rL).withCentre(V));
        strokeArc(g, P, 0.8f * rL, 1.9f, 2.9f, white(0x4C), 0.07f * rL);
    }

    g.setColour(black(0x80));
    // Outside the clipped block, so both halves of the line's thickness show.
    g.drawEllipse(circle(P, rL), 0.05f * rL);
}

void paintFuse(juce::Graphics& g, juce::Point<float> F, float df)
{
    g.setColour(juce::Colour(0xFF101010));
    g.fillEllipse(circle(F, df / 2.0f));
    g.setColour(juce::Colour(0xFF6A6A6A));
    g.drawEllipse(circle(F, df / 2.0f), 1.2f);
    g.setColour(legend);
    g.setFont(juce::Font(juce::FontOptions(5.5f, juce::Font::bold)));
    // Keeps the text box from getting a negative size when the fuse is less than 2 pixels across.
    const float side = std::max(df - 2.0f, 0.0f);
    g.drawText("FUSE", juce::Rectangle<float>(F.x - df / 2.0f + 1.0f, F.y - df / 2.0f + 1.0f, side, side),
               juce::Justification::centred, true);
}

// The product name: a bold italic line whose first letter stands taller, sheared a little more.
void paintLettering(juce::Graphics& g, float w, float h)
{
    juce::GlyphArrangement glyphs;
    const juce::Font font(juce::FontOptions(0.02934f * w, juce::Font::bold | juce::Font::italic));
    glyphs.addCurtailedLineOfText(font, "OMBRATHANE", 0.0f, 0.0f, 1.0e10f, false);

    std::vector<juce::Path> outlines;
    juce::Rectangle<float> all;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path outline;
        glyphs.getGlyph(i).createPath(outline);
        // Gathered before the first letter is stretched, so the vertical placement below depends
        // on the plain letters alone.
        all = outlines.empty() ? outline.getBounds() : all.getUnion(outline.getBounds());
        outlines.push_back(std::move(outline));
    }
    if (outlines.empty())
        return;

    juce::Path name;
    for (size_t i = 0; i < outlines.size(); ++i)
    {
        if (i == 0)
        {
            const float yc = outlines[0].getBounds().getCentreY();
            // Scaled about its own centre, the letter gains a fifth of its height above and
            // another fifth below.
            outlines[0].applyTransform(juce::AffineTransform::scale(1.0f, 1.4f, 0.0f, yc));
        }
        name.addPath(outlines[i]);
    }
    // The shift cancels the shear at the bottom of the letters, so they lean from there: a point
    // 20 higher moves 1.6 to the right.
    name.applyTransform(juce::AffineTransform::shear(-0.08f, 0.0f).translated(0.08f * all.getBottom(), 0.0f));
    const auto shape = name.getBounds();
    // The horizontal centre is measured again because stretching and shearing change the width;
    // the vertical one still comes from the plain letters.
    name.applyTransform(juce::AffineTransform::translation(0.5614f * w - shape.getCentreX(),
                                                           0.9154f * h + 5.0f - all.getCentreY()));
    g.setColour(legendRed);
    g.fillPath(name);
}
} // namespace

void OmbrathanePanel::paintFullFace(juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();

    fillFaceBackground(g, w, h);

    const auto font = panelFont(fullLayout);
    g.setFont(font);
    g.setColour(legend);
    for (const float row : {0.4216f, 0.8841f})
    {
        drawBox(g, "ZERO", {zeroColumn * w, row * h}, 40.0f, 8.3f);
        drawBox(g, "BAL", {balanceColumn * w, row * h}, 40.0f, 8.3f);
    }

    paintLamp(g, {0.0573f * w, 0.5031f * h}, 0.0101f * w);

    paintFuse(g, {0.0573f * w, 0.7546f * h}, 0.0337f * w);
    // The fuse leaves its smaller bold font set.
    g.setFont(font);
    g.setColour(legend);
    drawBox(g, "5A", {0.0573f * w, 0.8121f * h}, 20.0f, 8.3f);

    paintLettering(g, w, h);

    g.setColour(legend);
    drawCentredRotatedText(g, font.withHeight(1.1f * font.getHeight()), "ZAZUD 670",
                           {0.7444f * w, 0.9154f * h + 5.0f}, 0.0f);

    // The AGC legends follow the selector wherever the layout puts it.
    const auto a = agc.knob.getBounds().toFloat().getCentre();
    const float D = (float)agc.diameter;
    g.setFont(font);
    g.setColour(legend);
    // A diameter of 42 puts the word 20 pixels above the knob's centre.
    drawBox(g, "LINK", {a.x, a.y - 1.6f * (D / 2.0f) / 1.68f}, 30.0f, 8.3f);
    const float dx = 0.0326f * w, dy = 0.0367f * w;
    // Takes the box's left and top, unlike drawBox; the callers subtract 15, half the width, to
    // centre it, and 8.3, one line, for the upper word of each pair.
    const auto box = [&](const juce::String& text, float x, float y)
    { g.drawText(text, juce::Rectangle<float>(x, y, 30.0f, 8.3f), juce::Justification::centred, false); };
    box("LEFT", a.x - dx - 15.0f, a.y - dy - 8.3f);
    box("RIGHT", a.x - dx - 15.0f, a.y - dy);
    g.setColour(legendRed);
    box("LAT", a.x + dx - 15.0f, a.y - dy - 8.3f);
    box("VERT", a.x + dx - 15.0f, a.y - dy);
}
} // namespace brivane
