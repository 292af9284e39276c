/*
 * Paints button plates, button text and labels. A button's fill is chosen from its state and its
 * named properties, and the ridge style replaces the whole normal plate, outline included. Button
 * text is measured first and handed to JUCE's own drawing only when it fits between the indents.
 * Labels use JUCE's fitted text unless a property asks for equal digit cells, in which case the
 * line is laid out here character by character.
 */
#include "look/LookAndFeel.h"

#include "look/ColourMaths.h"
#include "look/ComponentProperties.h"
#include "look/TextWidthCache.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
namespace
{
void fillGradientPlate(juce::Graphics& g, juce::Point<float> position, juce::Point<float> size,
                       juce::ColourGradient gradient)
{
    g.setGradientFill(std::move(gradient));
    g.fillPath(makeSmoothRoundedRect(position, size, 1.0f, cornerSmoothing(size, 1.0f)));
}

// Stacks three plates, so the order matters: black at full size, a bevel inset by 1 and a face
// inset by 3.5. On 40 by 20 the bevel is 38 by 18 and the face 33 by 13, leaving 1 of black and
// 2.5 of bevel showing on each side.
void drawRidge(juce::Graphics& g, juce::Rectangle<float> b, juce::Colour base)
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour(juce::Colour(0xff000000));
    g.fillPath(makeSmoothRoundedRect({x, y}, {w, h}, 2.0f, cornerSmoothing({w, h}, 2.0f)));

    const juce::Point<float> bevelAt{x + 1.0f, y + 1.0f};
    // The clamp keeps a tiny button from giving a negative size: a width of 5 gives a bevel of 3
    // and a face of 0.
    const juce::Point<float> bevelSize{std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f)};
    fillGradientPlate(g, bevelAt, bevelSize,
                      {shade(base, 0.2f), bevelAt, shade(base, -0.1f), bevelAt + bevelSize, false});

    const juce::Point<float> faceAt{x + 3.5f, y + 3.5f};
    const juce::Point<float> faceSize{std::max(w - 7.0f, 0.0f), std::max(h - 7.0f, 0.0f)};
    fillGradientPlate(
        g, faceAt, faceSize,
        {shade(base, 0.03f), faceAt, shade(base, -0.03f), {faceAt.x, faceAt.y + faceSize.y}, false});
}
} // namespace

void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                       const juce::Colour& backgroundColour,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Fading comes before shading, so everything derived from base carries the halved alpha of a
    // disabled button. Colours read from properties and the outline are used unfaded.
    const auto faded = withAlphaScaled(backgroundColour, button.isEnabled() ? 1.0 : 0.5);
    // Down is tested before highlighted because a pressed button is normally under the mouse as
    // well.
    const auto base = shouldDrawButtonAsDown          ? shade(faded, 0.06f)
                      : shouldDrawButtonAsHighlighted ? shade(faded, 0.03f)
                                                      : faded;

    const auto outline = button.findColour(juce::ComboBox::outlineColourId);
    const auto bounds = snappedLocalBounds(button, button.getWidth(), button.getHeight());
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    const auto& props = button.getProperties();
    const auto radius = propertyAsBool(props, "iconPlate") ? 8.0f : 4.0f;

    // Returning here means the toggle state, the hotspot properties and the outline have no effect
    // on a ridge button.
    if (propertyAsBool(props, "ridge"))
    {
        drawRidge(g, bounds, base);
        return;
    }

    const juce::Point<float> centre{x + w / 2.0f, y + h / 2.0f};
    // The distance from centre to rim is the gradient's radius, half the width. On 80 by 24 it is
    // 40, so the fill reaches base at the left and right edges but is only 12/40, or 30%, of the
    // way there at the top.
    const juce::Point<float> rim{x, y + h / 2.0f};
    const auto on = button.getToggleState();

    // The presence of hotspotWarm is enough, whatever its value, and it wins over the plain
    // hotspot flag. Both need the button to be toggled on.
    if (on && props.contains("hotspotWarm"))
    {
        juce::ColourGradient hotspot(propertyAsColour(props, "hotspotColour"), centre, base, rim, true);
        // The warm stop sits 60% of the way out, 24 from the centre when the radius is 40.
        hotspot.addColour(0.6, propertyAsColour(props, "hotspotWarm"));
        g.setGradientFill(hotspot);
    }
    else if (on && propertyAsBool(props, "hotspot"))
    {
        const auto centreColour =
            props.contains("hotspotColour") ? propertyAsColour(props, "hotspotColour") : shade(base, 0.08f);
        g.setGradientFill(juce::ColourGradient(centreColour, centre, base, rim, true));
    }
    else
    {
        g.setColour(base);
    }

    g.fillPath(makeSmoothRoundedRect({x, y}, {w, h}, radius, cornerSmoothing({w, h}, radius)));

    if (outline.getAlpha() == 0)
        return;

    g.setColour(outline);
    strokeInsetOutline(g, {x, y}, {w, h}, radius);
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    if (isFormControl(button))
        return juce::Font(
            juce::FontOptions(14.0f, juce::Font::plain).withMetricsKind(getDefaultMetricsKind()));

    return juce::LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto font = getTextButtonFont(button, height);
    // The button's own look and feel may be another object than this one, so the font behind the
    // indents can differ from the font that is measured and drawn.
    const auto indentFont = button.getLookAndFeel().getTextButtonFont(button, height);

    const auto yIndent = std::min(4, button.proportionOfHeight(0.3f));
    const auto cornerSize = std::min(width, height) / 2;
    const auto fontIndent = juce::roundToInt(indentFont.getHeight() * 0.6f);
    // Same arithmetic as JUCE's button text. With a font height of 14 on 80 by 24, the font limit
    // is 8 and the corner 12: a free side gets min(8, 2 + 6) = 8, a connected side min(8, 2 + 3) =
    // 5.
    const auto leftIndent = std::min(fontIndent, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = std::min(fontIndent, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto available = width - leftIndent - rightIndent;

    const auto text = button.getButtonText();
    const auto textWidth = buttonTextWidths().widthFor(font, text);

    if (textWidth <= (float)available)
    {
        juce::LookAndFeel_V4::drawButtonText(g, button, shouldDrawButtonAsHighlighted,
                                             shouldDrawButtonAsDown);
        return;
    }

    // Three outcomes for a width of 80 with 64 available: text of 60 has already gone to JUCE,
    // text of 70 is centred over the full width and runs into the indents, and text of 90 is cut
    // with an ellipsis inside the 64.
    const auto widerThanButton = textWidth > (float)width;
    if (available <= 0 && widerThanButton)
        return;

    // One line rather than JUCE's squeezed or wrapped text; cut with an ellipsis only when it cannot fit.
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour(button.findColour(colourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.setFont(font);

    if (widerThanButton)
        g.drawText(text, leftIndent, yIndent, available, height - 2 * yIndent, juce::Justification::centred,
                   true);
    else
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
}

void LookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const auto background = label.findColour(juce::Label::backgroundColourId);
    if (background.getAlpha() != 0)
    {
        g.setColour(background);
        g.fillRoundedRectangle(snappedLocalBounds(label, label.getWidth(), label.getHeight()), 4.0f);
    }

    // The background above is still painted during editing; only the text is left out, as the
    // editor component shows it.
    if (label.isBeingEdited())
        return;

    const auto font = getLabelFont(label);
    g.setColour(
        label.findColour(juce::Label::textColourId).withMultipliedAlpha(label.isEnabled() ? 1.0f : 0.5f));
    g.setFont(font);

    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    const auto justification = label.getJustificationType();
    const auto text = label.getText();

    if (!propertyAsBool(label.getProperties(), "tabularDigits"))
    {
        // As many whole lines as the height holds, but at least one: a height of 40 with a font of
        // 14 allows 2.
        const auto lines = std::max(1, (int)((float)area.getHeight() / font.getHeight()));
        g.drawFittedText(text, area, justification, lines, label.getMinimumHorizontalScale());
        return;
    }

    // Digits on equal advances, each centred in its cell, so changing numbers do not shift.
    const auto digitAdvance = face::tabularDigitWidth(font);

    // Each character laid out once on its own; the layout gives its width and is then moved into place.
    struct Cell
    {
        juce::GlyphArrangement glyphs;
        float ownWidth;
        float advance;
    };
    std::vector<Cell> cells;
    float total = 0.0f;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // Surrogate values and anything past the last Unicode code point become the replacement
        // character before a string is made of them.
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            c = 0xfffd;

        Cell cell;
        // The huge width limit means the character is never curtailed. Laying it out at the origin
        // lets the later move use final coordinates directly.
        cell.glyphs.addCurtailedLineOfText(font, juce::String::charToString(c), 0.0f, 0.0f, 1.0e10f, false);
        // A count of -1 takes in all glyphs, and the last argument includes whitespace, so a space
        // keeps its width.
        cell.ownWidth = cell.glyphs.getBoundingBox(0, -1, true).getWidth();
        cell.advance = (c >= '0' && c <= '9') ? digitAdvance : cell.ownWidth;
        total += cell.advance;
        cells.push_back(std::move(cell));
    }

    const auto ax = (float)area.getX(), ay = (float)area.getY();
    const auto aw = (float)area.getWidth(), ah = (float)area.getHeight();

    // Starts from left alignment. This branch neither wraps nor squeezes, so centred text wider
    // than the area overhangs both sides equally.
    auto x = ax;
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        x = ax + (aw - total) / 2.0f;
    else if (justification.testFlags(juce::Justification::right))
        x = ax + aw - total;

    const auto ascent = font.getAscent();
    const auto descent = font.getDescent();
    // Starts from top alignment. With a height of 20, ascent 11 and descent 3, the baseline lies
    // 11 below the area's top, 14 when centred and 17 at the bottom.
    auto baseline = ay + ascent;
    if (justification.testFlags(juce::Justification::verticallyCentred))
        baseline = ay + ah / 2.0f - (ascent + descent) / 2.0f + ascent;
    else if (justification.testFlags(juce::Justification::bottom))
        baseline = ay + ah - descent;

    juce::GlyphArrangement glyphs;
    for (auto& cell : cells)
    {
        // Half the spare advance goes on each side: a digit 5 wide in a cell of 8 moves right by
        // 1.5. Other characters have no spare advance.
        cell.glyphs.moveRangeOfGlyphs(0, -1, x + (cell.advance - cell.ownWidth) / 2.0f, baseline);
        glyphs.addGlyphArrangement(cell.glyphs);
        x += cell.advance;
    }
    glyphs.draw(g, juce::AffineTransform());
}
} // namespace brivane
