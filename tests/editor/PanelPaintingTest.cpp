/*
 * Paints the panel into images and checks its cached face, its knob shadows and the finished
 * picture. The cache tests count face renders or read the look's shadowCache between paints. The
 * picture tests work out a point from a component's bounds, turn it into a pixel and compare
 * brightness or colour with wide margins, because antialiasing blurs exact values. Where a test
 * changes something the cache may not notice, it clears faceCacheValid before painting again.
 */
#include "PanelFixture.h"
#include "editor/NeedleBallistics.h"
#include "support/PaintingInternals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// The panel alone, painted at display scale k.
juce::Image renderPanel(OmbrathanePanel& panel, float k)
{
    // There is no card margin here, so a panel point times k is its pixel. At k = 2 the image is
    // 1280 x 698.
    juce::Image image(juce::Image::ARGB, juce::roundToInt(640.0f * k), juce::roundToInt(349.0f * k), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(k));
    panel.paintEntireComponent(g, false);
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // The right and bottom edges are exclusive. Pixels outside an image read as transparent, so an
    // area that lies outside both images counts as the same.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

void savePng(const juce::Image& image, const char* name)
{
    // Without the variable nothing is written, and the tests' results do not depend on it.
    if (const char* dir = std::getenv("OMBRA_EDITOR_RENDER"))
    {
        auto file = juce::File(dir).getChildFile(name);
        // FileOutputStream appends to a file that exists, so an older picture has to go first.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}
} // namespace

// Only a change of what the face shows renders it again; everything else is one blit.
TEST(PanelFaceCache, RendersOnlyWhenItsKeyChanges)
{
    PanelFixture f;
    // Counts are taken relative to this one, whatever the panel has rendered while it was set up.
    const int start = PaintingInternals::faceRenders(*f.panel);
    const auto first = renderPanel(*f.panel, 1.0f);
    renderPanel(*f.panel, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 1) << "two paints with nothing changed";

    // These three changes move things that are drawn over the cached face, so the count must stay
    // where it was.
    f.a().threshold.knob.setValue(8.0, juce::sendNotificationSync);
    f.a().input.knob.setValue(-15.0, juce::sendNotificationSync);
    f.panel->meterTick(0.5);
    renderPanel(*f.panel, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 1)
        << "continuous dials and needles never re-render";

    // At scale 1 panel units are pixels. The 20 units around the knob take in the marks and the
    // shadow beside it: 55 x 55 becomes 95 x 95.
    const auto time = f.a().timeConstant.knob.getBounds().expanded(20);
    f.a().timeConstant.knob.setValue(4.0, juce::sendNotificationSync);
    const auto turned = renderPanel(*f.panel, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 2) << "a selector turn re-renders";
    EXPECT_FALSE(samePixels(first, turned, time)) << "the pointer shadow follows the selector";

    f.b().metering.knob.setValue(0.0, juce::sendNotificationSync);
    renderPanel(*f.panel, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 3);

    // The default tree is linked, so 0 is a change, and it alters how B's legends print on the
    // face.
    f.tree().setProperty(ids::ombraLink, 0, nullptr);
    renderPanel(*f.panel, 1.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 4) << "unlinking re-renders";

    renderPanel(*f.panel, 2.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 5) << "another display scale";
    // The cached face is kept in display pixels: 640 x 2.
    EXPECT_EQ(f.panel->faceCache.getWidth(), 1280);

    // The bounds are the same as before; applying the layout is enough to make the face stale.
    f.panel->applyLayout();
    renderPanel(*f.panel, 2.0f);
    EXPECT_EQ(PaintingInternals::faceRenders(*f.panel), start + 6) << "a new layout marks the face stale";
}

// Linked channels: B's legends and marks print at the dimmed alpha of its knobs.
TEST(PanelFaceCache, LinkingDimsChannelBsLegends)
{
    PanelFixture f;
    // The tree starts linked, so the undimmed picture needs the link taken off first.
    f.tree().setProperty(ids::ombraLink, 0, nullptr);
    const auto apart = renderPanel(*f.panel, 2.0f);
    f.tree().setProperty(ids::ombraLink, 1, nullptr);
    const auto linked = renderPanel(*f.panel, 2.0f);

    const auto brightest = [](const juce::Image& image, juce::Rectangle<float> area)
    {
        float best = 0.0f;
        // The image is at scale 2, so the area is doubled and then widened to whole pixels. B's
        // input legend covers x 574 to 780 and y 368 to 402.
        const auto r = (area * 2.0f).getSmallestIntegerContainer();
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                best = std::max(best, image.getPixelAt(x, y).getBrightness());
        return best;
    };
    const auto legendB = f.b().input.labelBounds;
    const auto legendA = f.a().input.labelBounds;
    EXPECT_GT(brightest(apart, legendB), 0.8f);
    // A share of 115/255, about 0.45, is well under the 0.7 allowed, which leaves room for the
    // face showing through. A's legend must not change at all.
    EXPECT_LT(brightest(linked, legendB), 0.7f * brightest(apart, legendB));
    EXPECT_FLOAT_EQ(brightest(linked, legendA), brightest(apart, legendA));
}

TEST(PanelShadows, CacheDropsItsOldestEntryFirst)
{
    PanelFixture f;
    auto& cache = f.lookAndFeel.shadowCache;
    cache.clear();
    // Fills the cache to 256 entries, with sizes from 1000 to 1255 that no knob of the panel has,
    // so the paint below cannot reuse one.
    for (int i = 0; i < 256; ++i)
    {
        ShadowEntry entry;
        entry.size = 1000 + i;
        entry.mask = juce::Image(juce::Image::SingleChannel, 1, 1, true);
        cache.push_back(entry);
    }
    renderPanel(*f.panel, 1.0f);
    // The full layout shows two distinct round knobs (input 78, threshold 81, the same in both
    // channels); screws and pointer knobs take no entry.
    ASSERT_EQ(cache.size(), 256u);
    // Two new entries push out the two oldest, 1000 and 1001. The rest move up by two places, and
    // 78 and 81 follow at the end in the order they were painted.
    EXPECT_EQ(cache.front().size, 1002);
    EXPECT_EQ(cache[253].size, 1255);
    EXPECT_EQ(cache[254].size, 78);
    EXPECT_EQ(cache[255].size, 81);
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(cache[(size_t)i].size, 1002 + i);
}

// Round-knob masks are resampled once per whole display scale, and used as they are otherwise.
TEST(PanelShadows, ScaledMasksOnlyAtWholeScales)
{
    PanelFixture f;
    auto& cache = f.lookAndFeel.shadowCache;
    cache.clear();
    renderPanel(*f.panel, 1.5f);
    ASSERT_EQ(cache.size(), 2u);
    for (const auto& entry : cache)
    {
        // At 1.5 no resampled copy is kept: maskScale stays 0 and scaledMask stays invalid.
        EXPECT_EQ(entry.maskScale, 0.0f);
        EXPECT_FALSE(entry.scaledMask.isValid());
        EXPECT_EQ(entry.mask.getFormat(), juce::Image::SingleChannel);
        // The mask is 26 wider than its knob, to hold the blur around it: 104 for the input knob
        // of 78, 107 for the threshold knob of 81.
        EXPECT_EQ(entry.mask.getWidth(), entry.size + 26);
    }
    renderPanel(*f.panel, 2.0f);
    ASSERT_EQ(cache.size(), 2u) << "the same knobs reuse their entries";
    for (const auto& entry : cache)
    {
        EXPECT_EQ(entry.maskScale, 2.0f);
        ASSERT_TRUE(entry.scaledMask.isValid());
        // At scale 2 the copies are 208 and 214 wide. The plain mask stays beside them, so a later
        // paint at a fractional scale still has it.
        EXPECT_EQ(entry.scaledMask.getWidth(), 2 * entry.mask.getWidth());
    }
}

// The shadow of a round knob falls below it: the face under the knob darkens where it casts one.
TEST(PanelShadows, ShadowFallsBelowTheKnob)
{
    PanelFixture f;
    const auto knob = f.a().input.knob.getBounds();
    const auto faceOnly = [&](bool knobShown)
    {
        f.a().input.knob.setVisible(knobShown);
        // The face is marked stale by hand, so that both pictures are rendered anew with the
        // knob's visibility as just set.
        f.panel->faceCacheValid = false;
        juce::Image face(juce::Image::ARGB, 640, 349, true);
        juce::Graphics g(face);
        f.panel->paint(g); // the face alone, not the knobs themselves
        return face;
    };
    const auto with = faceOnly(true);
    const auto without = faceOnly(false);
    const auto darkening = [&](int dx, int dy)
    {
        // The knob's centre is (339, 95) and its radius 39, so the two samples lie at (339, 138)
        // and (339, 52), each 4 pixels outside the rim. A positive result means the shadow made
        // the face darker there.
        const int x = knob.getCentreX() + dx, y = knob.getCentreY() + dy;
        return without.getPixelAt(x, y).getBrightness() - with.getPixelAt(x, y).getBrightness();
    };
    const int r = knob.getWidth() / 2;
    EXPECT_GT(darkening(0, r + 4), 0.02f) << "below the knob";
    EXPECT_GT(darkening(0, r + 4), 2.0f * darkening(0, -r - 4)) << "more below than above";
}

TEST(PanelShadows, OtherLookAndFeelCastsNoShadowAndUsesTheBuiltInTheme)
{
    PanelFixture f;
    f.lookAndFeel.shadowCache.clear();
    // This look has no shadowCache and no theme of its own, so the panel has to do without shadows
    // and fall back on the built-in theme.
    juce::LookAndFeel_V4 plain;
    f.panel->setLookAndFeel(&plain);
    renderPanel(*f.panel, 1.0f);
    EXPECT_TRUE(f.lookAndFeel.shadowCache.empty());
    EXPECT_EQ(f.panel->faceCacheKey.theme, builtInTheme());
    // plain is destroyed before the fixture, so the panel must stop using it here.
    f.panel->setLookAndFeel(&f.lookAndFeel);
}

// The editor's view of the panel at 1000 x 577 and at twice that: features where the geometry
// puts them. OMBRA_EDITOR_RENDER names a directory for the pictures.
TEST(PanelRender, FeaturesAtBothEditorSizes)
{
    PanelFixture f;
    // Unlinked, so that B's meter and legends are checked at full strength like A's.
    f.tree().setProperty(ids::ombraLink, 0, nullptr);
    for (auto* channel : {&f.a(), &f.b()})
    {
        // The panel's own level and the meter component's needle are set together, since no tick
        // runs here to carry one to the other.
        channel->needleLevel = needle::zeroMark;
        channel->meter->setNeedlePosition(needle::zeroMark);
    }
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = f.renderAsInEditor(scale);
        savePng(image, scale == 1.0f ? "panel-1000.png" : "panel-2000.png");
        if (scale == 2.0f)
        {
            // The crops are given in pixels of the 2000-wide picture, so they are cut at this
            // scale alone. The meter at (60, 35) starts near pixel (197, 120).
            savePng(image.getClippedImage({180, 100, 400, 400}), "crop-meter.png");
            savePng(image.getClippedImage({1500, 300, 400, 300}), "crop-agc.png");
            savePng(image.getClippedImage({0, 450, 300, 400}), "crop-lamp.png");
            savePng(image.getClippedImage({1300, 950, 700, 200}), "crop-lettering.png");
            savePng(image.getClippedImage({550, 300, 400, 300}), "crop-screws.png");
        }
        ASSERT_EQ(image.getWidth(), juce::roundToInt(1000 * scale));
        const auto at = [&](juce::Point<float> p)
        { return image.getPixelAt(PanelFixture::inEditor(p, scale).x, PanelFixture::inEditor(p, scale).y); };
        // Points of the meters, in panel units, from their bounds and the dial geometry.
        for (auto* channel : {&f.a(), &f.b()})
        {
            const auto m = channel->meter->getBounds().toFloat();
            // Polar coordinates of the dial: r is in meter widths, and degrees run clockwise from
            // straight up. The pivot lies at half the width and 0.6973 of the height. For meter A
            // that is about (118, 116.6), and r = 0.30 at -20 degrees gives about (106.1, 83.9).
            const auto onDial = [&](float r, float degrees)
            {
                const float t = degrees * juce::MathConstants<float>::pi / 180.0f;
                return juce::Point<float>(m.getX() + 0.5f * m.getWidth() + r * m.getWidth() * std::sin(t),
                                          m.getY() + 0.6973f * m.getHeight() -
                                              r * m.getWidth() * std::cos(t));
            };
            const auto paper = at(onDial(0.30f, -20.0f));
            EXPECT_TRUE(paper.getRed() > 170 && paper.getGreen() > 130 &&
                        paper.getBlue() < paper.getRed() - 30)
                << "dial window " << paper.toString();
            const auto red = at(onDial(0.4339f, 33.0f));
            EXPECT_TRUE(red.getRed() > 100 && red.getRed() > 2 * red.getGreen())
                << "red zone " << red.toString();
            // The caption's ink left of the centre line (the needle crosses right of it).
            const float paperBrightness = paper.getBrightness();
            // Counts samples a quarter unit apart, not pixels. A pixel is about 0.65 units wide at
            // scale 1, so one dark pixel gives around seven samples there and fewer than two at
            // scale 2.
            int ink = 0;
            for (float x = -20.0f; x < -2.0f; x += 0.25f)
                for (float y = -2.0f; y <= 2.0f; y += 0.25f)
                    ink += at({m.getX() + 0.5f * m.getWidth() + x, m.getY() + 0.4805f * m.getHeight() + y})
                                       .getBrightness() < paperBrightness - 0.25f
                               ? 1
                               : 0;
            EXPECT_GT(ink, 20) << "caption";
        }

        // The pilot lamp glows at its centre; the bezel around it is chrome.
        const auto lamp = at({0.0573f * 640.0f, 0.5031f * 349.0f});
        EXPECT_TRUE(lamp.getRed() > 200 && lamp.getGreen() > 140 && lamp.getBlue() < lamp.getRed())
            << "lamp " << lamp.toString();

        // The AGC legends: LEFT in the legend colour, LAT in red.
        const auto a = f.panel->agc.knob.getBounds().toFloat().getCentre();
        // Both offsets are fractions of the panel's width. From the knob's centre (550, 172) they
        // put the bottom of the upper legend line at y 148.512.
        const float dx = 0.0326f * 640.0f, dy = 0.0367f * 640.0f;
        // Like the caption's ink, this counts quarter-unit samples, so one pixel can count more
        // than once.
        const auto count = [&](juce::Rectangle<float> box, auto&& test)
        {
            int n = 0;
            for (float x = box.getX(); x < box.getRight(); x += 0.25f)
                for (float y = box.getY(); y < box.getBottom(); y += 0.25f)
                    n += test(at({x, y})) ? 1 : 0;
            return n;
        };
        const auto light = [](juce::Colour c)
        { return c.getBrightness() > 0.6f && c.getSaturation() < 0.2f; };
        const auto reddish = [](juce::Colour c) { return c.getRed() > 90 && c.getRed() > 2 * c.getGreen(); };
        // The box for LEFT ends 20.864 left of the knob's centre. Those for LAT and VERT are
        // centred as far to its right, one line of 8.3 above the other.
        EXPECT_GT(count({a.x - dx - 15.0f, a.y - dy - 8.3f, 15.0f, 8.3f}, light), 10) << "LEFT";
        EXPECT_GT(count({a.x + dx - 15.0f, a.y - dy - 8.3f, 30.0f, 8.3f}, reddish), 10) << "LAT";
        EXPECT_GT(count({a.x + dx - 15.0f, a.y - dy, 30.0f, 8.3f}, reddish), 10) << "VERT";

        // The lettering in red on the bottom line.
        EXPECT_GT(count({0.5614f * 640.0f - 40.0f, 0.9154f * 349.0f + 5.0f - 4.0f, 80.0f, 8.0f}, reddish), 40)
            << "OMBRATHANE lettering";
    }
}

// A compact-layout dial with a single tick places it at the start of its sweep.
TEST(PanelRender, SingleTickSitsAtTheStartOfTheSweep)
{
    PanelFixture f(false);
    auto& dial = f.a().input;
    const auto faceWithTicks = [&](int ticks)
    {
        // The marks are cleared because they are painted around the knob too and could light the
        // sampled point.
        dial.ticks = ticks;
        dial.marks.clear();
        // Ticks and marks are written directly into the dial, so the face has to be marked stale
        // by hand.
        f.panel->faceCacheValid = false;
        juce::Image face(juce::Image::ARGB, 1280, 698, true);
        juce::Graphics g(face);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        f.panel->paint(g);
        return face;
    };
    const auto none = faceWithTicks(0);
    const auto one = faceWithTicks(1);
    const auto c = dial.knob.getBounds().toFloat().getCentre();
    const float r = (float)dial.diameter / 2.0f;
    const auto startOfSweep = [&](float radius)
    {
        // Rotary angles run clockwise from straight up, hence sin for x and -cos for y. The factor
        // of 2 turns panel units into pixels of this image.
        const float a = dial.knob.getRotaryParameters().startAngleRadians;
        const auto p = (c + juce::Point<float>(std::sin(a), -std::cos(a)) * radius) * 2.0f;
        return juce::Point<int>((int)p.x, (int)p.y);
    };
    // 2.5 units outside the cap, where the tick ring is painted. One tick leaves no interval to
    // divide the sweep by, so its place needs a rule of its own.
    const auto p = startOfSweep(r + 2.5f);
    EXPECT_GT(one.getPixelAt(p.x, p.y).getBrightness(), none.getPixelAt(p.x, p.y).getBrightness() + 0.3f);
    // and nowhere else on the ring: the end of the sweep stays bare.
    const float a1 = dial.knob.getRotaryParameters().endAngleRadians;
    const auto e = (c + juce::Point<float>(std::sin(a1), -std::cos(a1)) * (r + 2.5f)) * 2.0f;
    // Exact equality holds because nothing else differs between the two faces.
    EXPECT_EQ(one.getPixelAt((int)e.x, (int)e.y), none.getPixelAt((int)e.x, (int)e.y));
}

// At the parameters' defaults every control's pointer shows its default value, at 1000 x 577
// and twice that: the tiered caps' dot, the selectors' marker apex and the screws' slot lie at
// the angle of the default, and not opposite it.
TEST(PanelRender, PointersAtTheirDefaultAngles)
{
    PanelFixture f;
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = f.renderAsInEditor(scale);
        const auto brightness = [&](juce::Point<float> p, bool brightest)
        {
            // Takes the extreme over a patch about 1.2 units across, so a pointer that falls
            // between pixels is still found. The start value is the opposite extreme, so the first
            // sample replaces it.
            float value = brightest ? 0.0f : 1.0f;
            for (float dx = -0.6f; dx <= 0.6f; dx += 0.2f)
                for (float dy = -0.6f; dy <= 0.6f; dy += 0.2f)
                {
                    const auto q = PanelFixture::inEditor(p + juce::Point<float>(dx, dy), scale);
                    const float b = image.getPixelAt(q.x, q.y).getBrightness();
                    value = brightest ? std::max(value, b) : std::min(value, b);
                }
            return value;
        };
        int checked = 0;
        for (auto* dial : f.panel->allDials)
        {
            auto& knob = dial->knob;
            if (!knob.isVisible())
                continue;
            SCOPED_TRACE(knob.getTooltip().toStdString());
            const auto bounds = knob.getBounds().toFloat();
            const auto c = bounds.getCentre();
            const float r0 = std::min(bounds.getWidth(), bounds.getHeight()) / 2.0f;
            const auto rotary = knob.getRotaryParameters();
            // The pointer's angle goes through valueToProportionOfLength, so a skewed range is
            // followed too; a proportion of 0.5 gives the middle of the sweep.
            const float a =
                rotary.startAngleRadians + (rotary.endAngleRadians - rotary.startAngleRadians) *
                                               (float)knob.valueToProportionOfLength(knob.getValue());
            const auto at = [&](float radius, float angle)
            { return c + juce::Point<float>(std::sin(angle), -std::cos(angle)) * radius; };
            const float pi = juce::MathConstants<float>::pi;
            // A missing property reads as false. pointerShape is tested with contains instead,
            // because its row 0 would read as false as well.
            if ((bool)knob.getProperties()["screw"])
            {
                const float D = 1.24f * r0;
                // A slot crosses the whole head and looks the same from the opposite side, so it
                // is compared with the direction a quarter turn away. For a screw of 15, D is 9.3
                // and the samples lie 2.79 from the centre.
                EXPECT_LT(brightness(at(0.3f * D, a), false),
                          brightness(at(0.3f * D, a + pi / 2.0f), false) - 0.15f);
            }
            else if (knob.getProperties().contains("pointerShape"))
            {
                // The row picks one of three shapes and must lie from 0 to 2, the range of the
                // tables below.
                const int row = (int)knob.getProperties()["pointerShape"];
                const float skirt[] = {1.371f, 0.92f, 0.84f}, length[] = {1.714f, 1.52f, 1.68f},
                            thick[] = {0.086f, 0.06f, 0.06f};
                // R is scaled so that the longer of skirt and pointer ends 1 unit inside the
                // bounds. For row 0 and r0 = 30, R is 29 / 1.714, about 16.9, and rr about 21.7.
                // These proportions have to match the ones the knob is painted with.
                const float R = (r0 - 1.0f) / std::max(skirt[row], length[row]);
                const float rr = (skirt[row] - thick[row]) * R;
                EXPECT_GT(brightness(at(rr, a), true), brightness(at(rr, a + pi), true) + 0.2f);
            }
            else
            {
                // The dot's distance from the centre: about 17.9 for the input knob of 78, where
                // r0 is 39.
                const float rr = 0.47f * (r0 - 1.0f);
                EXPECT_GT(brightness(at(rr, a), true), brightness(at(rr, a + pi), true) + 0.2f);
            }
            ++checked;
        }
        // Six dials in each channel and the AGC selector. Without this count, a loop that skipped
        // hidden knobs too eagerly would pass with nothing checked.
        EXPECT_EQ(checked, 13) << "every control of the full layout";
    }
}

// The compact layout: one meter above channel A's four dials with their captions, ticks and marks.
TEST(PanelRender, CompactLayout)
{
    PanelFixture f(false);
    const auto image = renderPanel(*f.panel, 2.0f);
    savePng(image, "panel-compact.png");
    const auto m = f.a().meter->getBounds().toFloat();
    // A spot left of the needle's pivot line: the meter at (260, 4) and 120 wide gives panel point
    // (302, 58), which is pixel (604, 116).
    const auto paper = image.getPixelAt((int)(2.0f * (m.getCentreX() - 0.15f * m.getWidth())),
                                        (int)(2.0f * (m.getY() + 0.45f * m.getHeight())));
    EXPECT_TRUE(paper.getRed() > 170 && paper.getBlue() < paper.getRed() - 30) << paper.toString();
    for (auto* dial : {&f.a().input, &f.a().threshold, &f.a().timeConstant, &f.a().output})
    {
        int ink = 0;
        const auto box = (dial->labelBounds * 2.0f).getSmallestIntegerContainer();
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ink += image.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
        EXPECT_GT(ink, 30) << dial->name;
    }
}
