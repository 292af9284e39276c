/*
 * Draws the panel behind its child components. The background, shadows, marks and legends go into
 * one cached image, which paint blits until the key from currentFaceKey changes or resized
 * invalidates it. renderFace fills that image from bottom to top, and the blurred knob shadows are
 * kept in the LookAndFeel, beyond a single render. Whatever renderFace comes to depend on must
 * enter the key or clear faceCacheValid, or the panel goes on showing an old face.
 */
#include "editor/OmbrathanePanel.h"
#include "look/KnobGeometry.h"
#include "look/LookAndFeel.h"

#include <cmath>

namespace brivane
{
namespace
{
// Unit vector for a rotary angle: 0 points up and angles grow clockwise, with y running downwards.
// A quarter turn gives (1, 0), to the right.
juce::Point<float> direction(float angle)
{
    return {std::sin(angle), -std::cos(angle)};
}

float angleAt(const juce::Slider& knob, float position)
{
    const auto rotary = knob.getRotaryParameters();
    return rotary.startAngleRadians + (rotary.endAngleRadians - rotary.startAngleRadians) * position;
}

// Scales the colour's own alpha instead of replacing it: 200 at opacity 0.45 becomes 90. The cap
// keeps an opacity above 1 from wrapping round in the 8-bit value.
juce::Colour faded(juce::Colour colour, float opacity)
{
    return colour.withAlpha((juce::uint8)std::min(255, juce::roundToInt((float)colour.getAlpha() * opacity)));
}

} // namespace

void fillFaceBackground(juce::Graphics& g, float width, float height)
{
    // The gradient is radial, with its centre a little left of and below the middle. At 1000 by
    // 500 the centre is (470, 275) and the radius 550, so the far corners lie beyond it and take
    // the edge colour.
    const juce::Point<float> centre(0.47f * width, 0.55f * height);
    juce::ColourGradient gradient(panelColours::faceCentre, centre, panelColours::faceEdge,
                                  centre + juce::Point<float>(0.55f * std::max(width, height), 0.0f), true);
    gradient.addColour(0.436, panelColours::faceMid);
    gradient.addColour(0.818, panelColours::faceOuter);
    g.setGradientFill(gradient);
    g.fillRect(0.0f, 0.0f, width, height);
}

namespace
{
// A knob's shadow is its shape blurred in a mask frame that leaves this much room on every side
// for the blur, and it falls this far below the knob.
constexpr int blurRoom = 13;
constexpr int shadowDrop = 8;

// The mask frame of a shape whose bounds reach from whole units (ix, iy) to (ex, ey), where it
// lies on the face: blurRoom to the left and shadowDrop - blurRoom above the shape.
juce::Rectangle<int> shadowFrame(int ix, int iy, int ex, int ey)
{
    // A shape from (100, 50) to (138, 88) gets the frame x = 87, y = 45, 64 by 64. The lower bound
    // of -2 * blurRoom keeps the size from going negative.
    return {ix - blurRoom, iy - blurRoom + shadowDrop, std::max(ex - ix, -2 * blurRoom) + 2 * blurRoom,
            std::max(ey - iy, -2 * blurRoom) + 2 * blurRoom};
}

// A blurred single-channel mask of `shape` (given in panel units, its bounds from (ix, iy)) the
// size of the frame.
juce::Image blurredMask(const juce::Path& shape, int ix, int iy, juce::Rectangle<int> frame)
{
    // The image starts cleared, so only the shape contributes. blurRoom must grow with the blur
    // radius below, or the blur is cut off at the mask's edge.
    juce::Image mask(juce::Image::SingleChannel, frame.getWidth(), frame.getHeight(), true);
    {
        // The inner scope ends this Graphics before the blur works on the pixels, so the drawing
        // is complete by then. The shape lands at (blurRoom, blurRoom) plus its fractional offset;
        // the drop is left to the frame's position.
        juce::Graphics m(mask);
        m.setColour(juce::Colours::white);
        m.fillPath(shape, juce::AffineTransform::translation((float)blurRoom - (float)ix,
                                                             (float)blurRoom - (float)iy));
    }
    // JUCE 9 keeps the box blur on the image's pixel data.
    mask.getPixelData()->applySingleChannelBoxBlurEffect(12);
    return mask;
}

// Fills with whatever colour the caller has set on f. The saved state undoes the clip, which would
// otherwise cut off every later shadow.
void fillThroughMask(juce::Graphics& f, const juce::Image& mask, const juce::AffineTransform& placement)
{
    juce::Graphics::ScopedSaveState state(f);
    f.reduceClipRegion(mask, placement);
    f.fillAll();
}

// Upper bound on the masks kept. When it is reached, the entry at the front, the one made first,
// makes room.
constexpr size_t shadowCacheLimit = 256;
} // namespace

juce::Font panelFont(bool condensed)
{
    if (condensed)
        return juce::Font(juce::FontOptions(9.1f, juce::Font::bold).withHorizontalScale(0.88f));
    return juce::Font(juce::FontOptions(8.5f, juce::Font::bold));
}

// Gathers what decides the look of the face. The metering and time positions count because a
// shadow with a pointer shape turns with its knob; a plain knob's round shadow does not, so such a
// knob's value has no effect here.
OmbrathanePanel::FaceKey OmbrathanePanel::currentFaceKey(juce::Graphics& g) const
{
    FaceKey key;
    key.width = (float)getWidth();
    key.height = (float)getHeight();
    key.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    key.theme = themeFor(*this);
    key.full = fullLayout ? 1.0 : 0.0;
    key.agc = roundEven(agc.knob.getValue());
    // Stands for the dimming that refreshControls applies at the same AGC position, which reaches
    // the printed marks through the knobs' alpha.
    key.linked = key.agc == 1.0 ? 1.0 : 0.0;
    key.meteringA = roundEven(channels[0].metering.knob.getValue());
    key.meteringB = roundEven(channels[1].metering.knob.getValue());
    key.timeA = roundEven(channels[0].timeConstant.knob.getValue());
    key.timeB = roundEven(channels[1].timeConstant.knob.getValue());
    // At scale 1.5 a width of 600 needs 900 pixels. The floor of 1 keeps an empty panel from
    // asking for an image without pixels.
    key.pixelWidth = std::max(roundEven(key.width * key.scale), 1);
    key.pixelHeight = std::max(roundEven(key.height * key.scale), 1);
    return key;
}

// Renders the face at most once per call, and only if the cached one no longer fits, then blits
// the part not covered by meters.
void OmbrathanePanel::paint(juce::Graphics& g)
{
    const auto key = currentFaceKey(g);
    const auto& old = faceCacheKey;
    const bool reusable =
        faceCacheValid && faceCache.isValid() && faceCache.getWidth() == key.pixelWidth &&
        faceCache.getHeight() == key.pixelHeight && old.width == key.width && old.height == key.height &&
        old.theme == key.theme && old.full == key.full && old.linked == key.linked &&
        old.meteringA == key.meteringA && old.meteringB == key.meteringB && old.timeA == key.timeA &&
        old.timeB == key.timeB && old.agc == key.agc && juce::approximatelyEqual(old.scale, key.scale);
    if (!reusable)
    {
        faceCache = juce::Image(juce::Image::ARGB, key.pixelWidth, key.pixelHeight, true);
        faceCacheKey = key;
        faceCacheValid = true;
        ++faceRenderCount;
        juce::Graphics f(faceCache);
        // renderFace draws in panel units; this transform takes them to physical pixels, and
        // paintKnobShadows reads the scale back from the same context.
        f.addTransform(juce::AffineTransform::scale(key.scale));
        renderFace(f);
    }
    if (faceCache.isValid() && !g.isClipEmpty())
    {
        juce::Graphics::ScopedSaveState state(g);
        // The meters paint over their opaque bodies, inside which every needle repaint lies:
        // the face there never shows.
        for (const auto& channel : channels)
            if (channel.meter->isVisible())
            {
                const auto body = channel.meter->getBounds();
                // Two overlapping rectangles form a cross that leaves the rounded corners to the
                // face. For a body 120 wide, corner is 11: one rectangle is inset by 2 at the
                // sides and 13 at top and bottom, the other the opposite way.
                const int corner = (int)std::ceil(0.0868f * (float)body.getWidth());
                // Two units clear of the edges: the meter's face lands within a pixel of them.
                g.excludeClipRegion(body.reduced(2, corner + 2));
                g.excludeClipRegion(body.reduced(corner + 2, 2));
            }
        // A repaint that lies wholly inside a meter, as a needle's does, ends here without
        // touching the face image.
        if (g.isClipEmpty())
            return;
        // Made at the physical pixel size, the face is blitted to the nearest pixel, not resampled.
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        // Takes image pixels back to panel units: 600 units over 900 pixels gives 0.667. Each axis
        // has its own factor because width and height were rounded separately.
        g.drawImageTransformed(faceCache,
                               juce::AffineTransform(key.width / (float)faceCache.getWidth(), 0.0f, 0.0f,
                                                     0.0f, key.height / (float)faceCache.getHeight(), 0.0f));
    }
}

// Later layers cover earlier ones, so the background comes first and the text last, on top of the
// shadows.
void OmbrathanePanel::renderFace(juce::Graphics& f)
{
    if (fullLayout)
        paintFullFace(f);
    else
        fillFaceBackground(f, (float)getWidth(), (float)getHeight());

    for (auto& channel : channels)
        if (channel.meter->isVisible())
            drawMeterShadow(f, channel.meter->getBounds().toFloat());

    // paintKnobShadows casts to this type unchecked to reach its shadow cache, so it may only run
    // after this test.
    if (dynamic_cast<LookAndFeel*>(&getLookAndFeel()) != nullptr)
        paintKnobShadows(f);

    // Hidden dials leave no print. Their visibility follows the layout, which is part of the face
    // key.
    for (const auto* dial : allDials)
        if (dial->knob.isVisible())
        {
            paintDialMarks(f, *dial);
            paintLegend(f, *dial);
        }
}

// Walks the child components and shades each visible rotary slider except the screws. Selectors
// with a known pointer shape get a mask of their own, while plain knobs share cached discs.
void OmbrathanePanel::paintKnobShadows(juce::Graphics& f)
{
    auto& cache = static_cast<LookAndFeel&>(getLookAndFeel()).shadowCache;
    // 0x99 is 153 of 255, a shadow at 60 percent. The colour is set once here and used by each
    // fillThroughMask call below.
    f.setColour(themeFor(*this)->shadow.withAlpha((juce::uint8)0x99));
    const float k = f.getInternalContext().getPhysicalPixelScaleFactor();
    const bool wholeScale = k == std::round(k);

    for (auto* child : getChildren())
    {
        auto* slider = dynamic_cast<juce::Slider*>(child);
        if (slider == nullptr || !slider->isVisible() || !slider->isRotary() ||
            slider->getProperties().contains("screw"))
            continue;

        const auto bounds = slider->getBounds().toFloat();
        const float x = bounds.getX();
        const float s = std::min(bounds.getWidth(), bounds.getHeight());
        const float y = bounds.getY() + (bounds.getHeight() - s) / 2.0f;

        // A "pointerShape" that names no row draws a plain knob, which casts a round shadow.
        if (const auto* row = pointerShapeFor(slider->getProperties()))
        {
            const float angle =
                angleAt(*slider, (float)slider->valueToProportionOfLength(slider->getValue()));
            const juce::Point<float> c(x + s / 2.0f, y + s / 2.0f);
            // Dividing by the longer of the two reaches fits the whole shape one unit inside the
            // bounds. With s = 38 and a longest reach of 1.2, R is 18 / 1.2 = 15.
            const float R = (s / 2.0f - 1.0f) / std::max(row->skirtRadius, row->length);
            // Outline and pointer go into one path, so they are blurred as one shape and their
            // overlap is not shaded twice.
            auto path = makeKnobOutline(row->fluted, c, R, angle);
            path.addPath(makePointerPath(*row, c, R, angle));
            const auto area = path.getBounds();
            const int ix = (int)std::floor(area.getX());
            const int iy = (int)std::floor(area.getY());
            const auto frame =
                shadowFrame(ix, iy, (int)std::ceil(area.getRight()), (int)std::ceil(area.getBottom()));
            // Testing the clip first spares the blur, the costly step, for shadows that would not
            // show.
            if (!f.clipRegionIntersects(frame))
                continue;
            // Pointer shadows follow the selector's angle, so they are made afresh.
            fillThroughMask(f, blurredMask(path, ix, iy, frame),
                            juce::AffineTransform::translation((float)frame.getX(), (float)frame.getY()));
            continue;
        }

        const int ix = (int)x;
        const int iy = (int)std::floor(y);
        const auto frame = shadowFrame(ix, iy, (int)std::ceil(x + s), (int)std::ceil(y + s));
        if (!f.clipRegionIntersects(frame))
            continue;

        // Only size and sub-unit offset shape the mask, not the position: two 38-unit knobs at
        // (20, 100) and (90, 100) share one entry. The offsets compare exactly, which suits values
        // obtained by the same arithmetic.
        const juce::int32 size = roundEven(s);
        const float fractionX = x - std::floor(x);
        const float fractionY = y - std::floor(y);
        auto entry =
            std::find_if(cache.begin(), cache.end(),
                         [&](const ShadowEntry& e)
                         { return e.size == size && e.fractionX == fractionX && e.fractionY == fractionY; });
        if (entry == cache.end())
        {
            if (cache.size() >= shadowCacheLimit)
                cache.erase(cache.begin());
            juce::Path disc;
            disc.addEllipse(x, y, s, s);
            ShadowEntry made;
            made.size = size;
            made.fractionX = fractionX;
            made.fractionY = fractionY;
            made.mask = blurredMask(disc, ix, iy, frame);
            cache.push_back(std::move(made));
            // Adding to the vector may move its elements, so the iterator is taken anew.
            entry = cache.end() - 1;
        }

        const auto placement = juce::AffineTransform::translation((float)frame.getX(), (float)frame.getY());
        // At a fractional scale the unscaled mask is used directly and filtered while drawing.
        if (!wholeScale)
        {
            fillThroughMask(f, entry->mask, placement);
            continue;
        }
        // At whole display scales the mask is kept resampled once, so the clip needs no filtering.
        if (entry->maskScale != k)
        {
            // Each entry keeps a scaled mask for one scale only; drawing at another whole scale
            // replaces it.
            entry->maskScale = k;
            entry->scaledMask = juce::Image(juce::Image::SingleChannel, roundEven(entry->mask.getWidth() * k),
                                            roundEven(entry->mask.getHeight() * k), true);
            juce::Graphics scaled(entry->scaledMask);
            scaled.setColour(juce::Colours::white);
            scaled.drawImageTransformed(entry->mask, juce::AffineTransform::scale(k), true);
        }
        // The 1/k cancels the context's own scale, so one mask pixel meets one physical pixel.
        // With k = 2 a 64-unit mask is held at 128 pixels and placed at half size.
        fillThroughMask(
            f, entry->scaledMask,
            juce::AffineTransform(1.0f / k, 0.0f, (float)frame.getX(), 0.0f, 1.0f / k, (float)frame.getY()));
    }
}

// Prints one dial's scale around its knob. The full face uses scaleMarks and dots at scaleRadius;
// the compact one uses ticks and marks at distances from the knob's rim.
void OmbrathanePanel::paintDialMarks(juce::Graphics& f, const Dial& dial)
{
    const auto& knob = dial.knob;
    const auto c = knob.getBounds().toFloat().getCentre();
    const float o = knob.getAlpha();

    if (fullLayout)
    {
        const auto font = panelFont(true);
        f.setFont(font);
        f.setColour(faded(panelColours::legend, o));
        // The AGC selector's legends belong to the artwork.
        if (&dial != &agc)
            for (const auto& mark : dial.scaleMarks)
            {
                const float angle = angleAt(knob, mark.position);
                drawCentredRotatedText(f, font, mark.text, c + direction(angle) * dial.scaleRadius, angle);
            }
        for (const float dot : dial.dots)
        {
            const float angle = angleAt(knob, dot);
            f.drawEllipse(
                juce::Rectangle<float>(3.6f, 3.6f).withCentre(c + direction(angle) * dial.scaleRadius), 0.9f);
        }
        return;
    }

    const float r = (float)dial.diameter / 2.0f;
    const auto font = juce::Font(juce::FontOptions(dial.selector ? 6.5f : 7.0f, juce::Font::bold));
    const float th = font.getHeight();
    f.setFont(font);
    f.setColour(faded(panelColours::legendCompact, o));
    for (int i = 0; i < dial.ticks; ++i)
    {
        // A single tick sits at the start of the sweep.
        const float position = dial.ticks > 1 ? (float)i / (float)(dial.ticks - 1) : 0.0f;
        // With 11 ticks the positions run 0, 0.1 and so on up to 1, both ends of the sweep
        // included. Each line spans 1 to 4 units outside the rim.
        const auto dir = direction(angleAt(knob, position));
        f.drawLine({c + dir * (r + 1.0f), c + dir * (r + 4.0f)}, 1.0f);
    }
    for (const auto& mark : dial.marks)
    {
        const float tw = juce::GlyphArrangement::getStringWidth(font, mark.text);
        const float angle = angleAt(knob, mark.position);
        if (dial.selector)
        {
            // Selector text stays upright, so its centre is pushed outwards by half the text's
            // width sideways and half its height up or down. A mark straight to the right moves by
            // tw / 2, which puts its near edge, not its middle, on the circle.
            const auto centre = c + direction(angle) * (0.85f * r + 4.0f) +
                                juce::Point<float>(0.5f * tw * std::sin(angle), -0.5f * th * std::cos(angle));
            f.drawText(mark.text, juce::Rectangle<float>(tw, th).withCentre(centre),
                       juce::Justification::centred, true);
            continue;
        }
        // Other marks lean with their angle, starting 2 units beyond the tick ends. The saved
        // state drops the rotation again, otherwise the marks would add up their turns.
        const auto q = c + direction(angle) * (r + 6.0f + th / 2.0f);
        juce::Graphics::ScopedSaveState state(f);
        f.addTransform(juce::AffineTransform::rotation(angle, q.x, q.y));
        f.drawText(mark.text, juce::Rectangle<float>(q.x - tw / 2.0f, q.y - th / 2.0f, tw, th),
                   juce::Justification::centred, true);
    }
}

// Prints the label in the full layout or the name in the compact one, its lines centred as a block
// on labelBounds.
void OmbrathanePanel::paintLegend(juce::Graphics& f, const Dial& dial)
{
    juce::StringArray lines;
    lines.addLines(fullLayout ? dial.label : dial.name);
    const float step = fullLayout ? 8.3f : 12.0f;
    const auto font = panelFont(fullLayout);
    const float o = dial.knob.getAlpha();
    const auto plain = faded(fullLayout ? panelColours::legend : panelColours::legendCompact, o);
    const auto emphasised = faded(panelColours::legendRed, o);
    // Centre of the first line: three lines at a step of 8.3 start 8.3 above the middle.
    const float y0 = dial.labelBounds.getCentreY() - (float)(lines.size() - 1) * step / 2.0f;

    for (int i = 0; i < lines.size(); ++i)
    {
        // "*" toggles emphasis and is not printed.
        juce::String shown;
        // One flag per printed character, so it lines up with shown and not with the source line:
        // "IN*PUT*" yields "INPUT" with flags 0, 0, 1, 1, 1. Emphasis starts off again on each
        // line.
        std::vector<bool> emphasis;
        bool on = false;
        for (const auto ch : lines[i])
        {
            if (ch == '*')
            {
                on = !on;
                continue;
            }
            shown += juce::String::charToString(ch);
            emphasis.push_back(on);
        }
        // An empty line draws nothing but keeps its row, since the position comes from i.
        if (shown.isEmpty())
            continue;

        auto glyphs = centredLine(font, shown, {dial.labelBounds.getCentreX(), y0 + (float)i * step});
        for (int k = 0; k < glyphs.getNumGlyphs(); ++k)
        {
            const auto& glyph = glyphs.getGlyph(k);
            if (glyph.isWhitespace())
                continue;
            // Glyph k is taken as character k of shown; the size check covers a line that yields
            // more glyphs than characters.
            const bool red = (size_t)k < emphasis.size() && emphasis[(size_t)k];
            f.setColour(red ? emphasised : plain);
            glyph.draw(f);
        }
    }
}
} // namespace brivane
