/*
 * Checks how the look-and-feel draws button backgrounds, button text and labels, and how component
 * properties are read when their values are odd. The drawing tests call the look's methods
 * directly on a transparent image, without a window, so the pixels hold nothing but what that call
 * painted. Results are compared either with colours worked out from the theme or with a reference
 * image drawn by plain JUCE calls. Properties such as "ridge", "hotspot" and "tabularDigits"
 * choose the drawing style, so the tests set them on the component before drawing.
 */
#include "look/ColourMaths.h"
#include "look/ComponentProperties.h"
#include "look/LookAndFeel.h"
#include "look/PixelChecks.h"
#include "look/TextWidthCache.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using brivane::shade;

using brivane::testing::near;

juce::Colour lerp(juce::Colour a, juce::Colour b, float t)
{
    return a.interpolatedWith(b, t);
}

// Hover and press are passed in as arguments, while toggle state, enablement, size, outline colour
// and style properties are read from the button itself, so a test sets those on the button first.
class ButtonDrawing : public ::testing::Test
{
protected:
    brivane::LookAndFeel look;
    // Refers into the look, so look has to be declared before it.
    const brivane::Theme& theme = *look.currentTheme;

    // The button's background alone, drawn on a transparent image at scale 1.
    juce::Image background(juce::Button& button, juce::Colour colour, bool highlighted = false,
                           bool down = false)
    {
        juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g(image);
        look.drawButtonBackground(g, button, colour, highlighted, down);
        return image;
    }

    juce::Image background(juce::Button& button) { return background(button, theme.control); }

    // Compares exactly, alpha included. Only the first image's size is walked, so both have to be
    // equally large.
    static bool sameImages(const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    }
};
} // namespace

TEST_F(ButtonDrawing, PlateCornersFillAndOutline)
{
    const auto fill = theme.control;
    const auto edge = theme.edge;
    const auto clear = juce::Colours::transparentBlack;

    // The plain cases take the middle of each side, the centre and two opposite corners of a 40 x
    // 20 button, which shows a one-pixel outline all round and corners that stay clear. For
    // "iconPlate", pixel (1, 1) is clear too: its centre is 6.5 units from the centre of a radius
    // 8 corner on both axes, a distance of 9.2.
    const struct
    {
        const char* property; // set to true, or null
        int w, h;
        int x, y;
        juce::Colour expected;
    } cases[] = {
        {nullptr, 40, 20, 20, 10, fill},    {nullptr, 40, 20, 20, 0, edge},
        {nullptr, 40, 20, 0, 10, edge},     {nullptr, 40, 20, 39, 10, edge},
        {nullptr, 40, 20, 20, 19, edge},    {nullptr, 40, 20, 0, 0, clear},
        {nullptr, 40, 20, 39, 19, clear},   {"iconPlate", 40, 40, 1, 1, clear},
        {"iconPlate", 40, 40, 20, 0, edge}, {"iconPlate", 40, 40, 20, 20, fill},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize(c.w, c.h);
        // Set only when named, so that the plain cases run with the property absent, not false.
        if (c.property != nullptr)
            button.getProperties().set(c.property, true);
        EXPECT_TRUE(near(background(button).getPixelAt(c.x, c.y), c.expected, 1))
            << (c.property ? c.property : "plain") << " at " << c.x << ", " << c.y;
    }

    // Radius 4 reaches pixel (1, 1) with its outline, radius 8 does not.
    juce::TextButton small;
    // The same 40 x 40 as the icon plate above, so the difference at (1, 1) comes from the
    // property and not from the size.
    small.setSize(40, 40);
    EXPECT_GT(background(small).getPixelAt(1, 1).getAlpha(), 0x40);

    // A transparent outline colour: no outline.
    juce::TextButton bare;
    bare.setSize(40, 20);
    bare.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // Without an outline the fill has to reach the outermost pixels, leaving no gap where the line
    // would have been.
    EXPECT_TRUE(near(background(bare).getPixelAt(20, 0), fill, 1));
    EXPECT_TRUE(near(background(bare).getPixelAt(0, 10), fill, 1));
}

TEST_F(ButtonDrawing, CornerSmoothingFollowsTheSideRatio)
{
    // 40 x 20 is longer than 1.5 times its height: plain circular corners, as JUCE draws them.
    const auto plainPlate = [&](int w, int h)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        g.setColour(theme.control);
        juce::Path path;
        path.addRoundedRectangle(0.0f, 0.0f, (float)w, (float)h, 4.0f, 4.0f);
        g.fillPath(path);
        return image;
    };

    // The side ratios are 2, 4, 1 and 1.33, on both sides of the limit of 1.5. A smoothed corner
    // must differ from the circular reference in at least one pixel, a plain one in none.
    for (const auto& [w, h, smoothed] : {std::tuple{40, 20, false}, std::tuple{40, 10, false},
                                         std::tuple{20, 20, true}, std::tuple{24, 18, true}})
    {
        juce::TextButton button;
        button.setSize(w, h);
        // The reference has no outline, so the button's is switched off and the corner shape alone
        // is compared.
        button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        EXPECT_EQ(sameImages(background(button), plainPlate(w, h)), !smoothed) << w << " x " << h;
    }
}

TEST_F(ButtonDrawing, AlphaAndShadeOfTheStates)
{
    juce::Component parent;
    juce::TextButton button;
    // The parent is there because a component counts as disabled when its parent is, which has to
    // dim the button just the same.
    parent.addAndMakeVisible(button);
    // Odd sides give the button a true middle pixel, (20, 10), far from the corners.
    button.setSize(41, 21);
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);

    const auto control = theme.control;
    // Only an opaque base colour makes the expected alpha of 0x80 mean "halved once".
    ASSERT_EQ(control.getAlpha(), 0xff);
    const auto half = [](juce::Colour c) { return c.withAlpha((juce::uint8)0x80); };

    // Pressed wins over hovered, so both flags together give the same 0.06 shade as pressed alone.
    // Dimming comes on top of the shade: a disabled button drawn as pressed is shaded and halved.
    const struct
    {
        bool enabled, parentEnabled, highlighted, down;
        juce::Colour expected;
    } cases[] = {
        {true, true, false, false, control},
        {true, true, true, false, shade(control, 0.03f)},
        {true, true, false, true, shade(control, 0.06f)},
        {true, true, true, true, shade(control, 0.06f)},
        // 255 x 0.5 = 127.5 goes to 128, the even neighbour.
        {false, true, false, false, half(control)},
        {true, false, false, false, half(control)},
        {false, true, false, true, half(shade(control, 0.06f))},
    };
    for (const auto& c : cases)
    {
        button.setEnabled(c.enabled);
        parent.setEnabled(c.parentEnabled);
        const auto pixel = background(button, control, c.highlighted, c.down).getPixelAt(20, 10);
        // The alpha has to match exactly, while the colour below gets a tolerance.
        EXPECT_EQ(pixel.getAlpha(), c.expected.getAlpha());
        // Half-transparent pixels lose a little to premultiplied storage.
        EXPECT_TRUE(near(pixel, c.expected, pixel.getAlpha() == 0xff ? 1 : 3))
            << c.enabled << c.parentEnabled << c.highlighted << c.down;
    }
}

TEST_F(ButtonDrawing, RidgeIgnoresThePlateStyles)
{
    juce::TextButton ridge;
    ridge.setSize(10, 10);
    ridge.getProperties().set("ridge", true);
    const auto image = background(ridge);
    const auto base = theme.control;

    // Black rim, a diagonal bevel from (1, 1) to (9, 9), and the face (3.5, 3.5) 3 x 3.
    EXPECT_EQ(image.getPixelAt(0, 5), juce::Colour(0xff000000));
    // The centre of pixel (2, 5) is (2.5, 5.5). Along the diagonal from (1, 1) to (9, 9) that is
    // (1.5 + 4.5) / 16 = 0.375 of the way.
    EXPECT_TRUE(near(image.getPixelAt(2, 5), lerp(shade(base, 0.2f), shade(base, -0.1f), 0.375f), 3));
    // The face's gradient runs straight down from 3.5 to 6.5: row 4 has its middle at 4.5, a third
    // of the way, and row 5 at 5.5, two thirds. A diagonal one would give a half here.
    EXPECT_TRUE(near(image.getPixelAt(5, 4), lerp(shade(base, 0.03f), shade(base, -0.03f), 1.0f / 3.0f), 2));
    EXPECT_TRUE(near(image.getPixelAt(5, 5), lerp(shade(base, 0.03f), shade(base, -0.03f), 2.0f / 3.0f), 2));
    // Rows 3 and 6 are half face, half bevel.
    EXPECT_FALSE(near(image.getPixelAt(5, 3), image.getPixelAt(5, 4), 1));

    // Each of these settings changes an ordinary plate, so identical pixels show that the ridge is
    // chosen before any of them is looked at.
    juce::TextButton styled;
    styled.setSize(10, 10);
    styled.setToggleState(true, juce::dontSendNotification);
    for (const auto* p : {"ridge", "iconPlate", "hotspot"})
        styled.getProperties().set(p, true);
    styled.getProperties().set("hotspotColour", (juce::int64)0xffff0000);
    styled.setColour(juce::ComboBox::outlineColourId, juce::Colours::white);
    EXPECT_TRUE(sameImages(background(styled), image));
}

TEST_F(ButtonDrawing, HotspotGradients)
{
    const auto base = theme.control;
    const juce::Colour red(0xffff0000), warm(0xff00ff00);

    // The glow needs the toggle on and either "hotspot" or "hotspotWarm"; a "hotspotColour" alone
    // changes nothing. Without a colour of its own, the plain hotspot falls back to the base
    // shaded by 0.08, while the warm one has no such fallback.
    const struct
    {
        bool on;
        bool hotspot;
        juce::var colour; // "hotspotColour", void when absent
        juce::var warmth; // "hotspotWarm", void when absent
        juce::Colour centre;
    } cases[] = {
        {true, true, (juce::int64)red.getARGB(), {}, red},
        {true, true, {}, {}, shade(base, 0.08f)},
        {false, true, (juce::int64)red.getARGB(), {}, base},
        {true, false, (juce::int64)red.getARGB(), {}, base},
        {true, false, (juce::int64)red.getARGB(), (juce::int64)warm.getARGB(), red},
        // The warm style without a centre colour has a transparent black centre.
        {true, false, {}, (juce::int64)warm.getARGB(), juce::Colours::transparentBlack},
        {false, false, (juce::int64)red.getARGB(), (juce::int64)warm.getARGB(), base},
        // Colour values as text and as whole doubles; malformed ones read as transparent black.
        {true, true, juce::String(juce::String((juce::int64)red.getARGB())), {}, red},
        {true, true, (double)red.getARGB(), {}, red},
        {true, true, std::numeric_limits<double>::quiet_NaN(), {}, juce::Colours::transparentBlack},
        {true, true, 1.0e300, {}, juce::Colours::transparentBlack},
        {true, true, "bright red", {}, juce::Colours::transparentBlack},
        {true, true, juce::Array<juce::var>{1, 2}, {}, juce::Colours::transparentBlack},
    };
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize(41, 21);
        button.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        button.setToggleState(c.on, juce::dontSendNotification);
        if (c.hotspot)
            button.getProperties().set("hotspot", true);
        // A void value leaves the property unset, because an absent colour and a malformed one
        // lead to different centres.
        if (!c.colour.isVoid())
            button.getProperties().set("hotspotColour", c.colour);
        if (!c.warmth.isVoid())
            button.getProperties().set("hotspotWarm", c.warmth);

        const auto image = background(button);
        const auto centre = image.getPixelAt(20, 10);
        // An almost transparent pixel has no dependable colour, so only its alpha is checked in
        // those cases.
        if (c.centre.getAlpha() == 0)
            EXPECT_LT(centre.getAlpha(), 0x10) << c.colour.toString();
        else
            EXPECT_TRUE(near(centre, c.centre, 8)) << c.colour.toString() << " " << c.on;

        // The gradient's rim colour is the base at the left edge's middle.
        if (c.on && (c.hotspot || !c.warmth.isVoid()))
            EXPECT_TRUE(near(image.getPixelAt(0, 10), base, 12));
    }

    // Halfway along the radius of the warm style, just before its 0.6 stop, the warm colour dominates.
    juce::TextButton glowing;
    glowing.setSize(41, 21);
    glowing.setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    glowing.setToggleState(true, juce::dontSendNotification);
    glowing.getProperties().set("hotspotWarm", (juce::int64)warm.getARGB());
    glowing.getProperties().set("hotspotColour", (juce::int64)red.getARGB());
    const auto at6 = background(glowing).getPixelAt(20 + 12, 10); // 12 / 20.5 of the radius
    // The red centre adds no green, so a high green value has to come from the warm stop.
    EXPECT_GT(at6.getGreen(), 200);
}

TEST(ComponentProperties, MalformedValuesReadAsDefaults)
{
    juce::NamedValueSet props;
    // Whole numbers keep their low 32 bits as a colour, so 0x1ffff0000 becomes 0xffff0000 and -1
    // becomes 0xffffffff; 2.9 is cut to 2. Decimal text counts as a number, 4278190335 being
    // 0xff0000ff, but hexadecimal text reads as 0. The value -1.0e19 is finite and not zero, hence
    // true, yet too large for 64 bits, hence colour 0. NaN, infinity, arrays and objects read as
    // false and 0.
    const struct
    {
        juce::var value;
        bool asBool;
        juce::uint32 asColour;
    } cases[] = {
        {true, true, 1},
        {0, false, 0},
        {(juce::int64)0x1ffff0000, true, 0xffff0000},
        {-1, true, 0xffffffff},
        {2.9, true, 2},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-1.0e19, true, 0},
        {"4278190335", true, 0xff0000ff},
        {"0xff0000ff", false, 0},
        {"", false, 0},
        {juce::var(juce::Array<juce::var>{1}), false, 0},
        {juce::var(new juce::DynamicObject()), false, 0},
    };
    for (const auto& c : cases)
    {
        props.set("p", c.value);
        EXPECT_EQ(brivane::propertyAsBool(props, "p"), c.asBool) << c.value.toString();
        EXPECT_EQ(brivane::propertyAsColour(props, "p").getARGB(), c.asColour) << c.value.toString();
    }
    // A missing property reads like a malformed one: false and transparent black.
    EXPECT_FALSE(brivane::propertyAsBool(props, "absent"));
    EXPECT_EQ(brivane::propertyAsColour(props, "absent").getARGB(), 0u);

    // Numeric text is accepted here as well. The result is an optional, so the comparison with
    // 12.5 also fails when it is empty.
    props.set("n", "12.5");
    EXPECT_EQ(brivane::propertyAsFiniteNumber(props, "n"), 12.5);
    props.set("n", "nan");
    // Text that spells "nan" is turned down just like a real NaN, so callers never get a value
    // that breaks their arithmetic.
    EXPECT_FALSE(brivane::propertyAsFiniteNumber(props, "n").has_value());
    props.set("n", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(brivane::propertyAsFiniteNumber(props, "n").has_value());
    props.set("n", 2);
    EXPECT_EQ(brivane::propertyAsFiniteNumber(props, "n"), 2.0);
}

namespace
{
// Draws a button's text through the look and again with plain JUCE calls on an equal canvas, then
// counts the pixels that differ.
class ButtonText : public ::testing::Test
{
protected:
    brivane::LookAndFeel look;

    juce::Image drawn(juce::TextButton& button)
    {
        juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g(image);
        look.drawButtonText(g, button, false, false);
        return image;
    }

    // Sets the same colour and font as the look would use, so the callback decides nothing but
    // where and how the text is laid out. The "off" text colour fits because these buttons are
    // never toggled on.
    template <typename Draw> juce::Image reference(juce::TextButton& button, Draw&& draw)
    {
        juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        juce::Graphics g(image);
        g.setColour(button.findColour(juce::TextButton::textColourOffId));
        g.setFont(look.getTextButtonFont(button, button.getHeight()));
        draw(g);
        return image;
    }

    // A count and not a yes or no, because the tests ask both for no difference at all and for a
    // clearly visible one.
    static int differences(const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return n;
    }

    // The number of painted pixels, taken as the difference from an empty image of the same size.
    static int ink(const juce::Image& a)
    {
        return differences(a, juce::Image(juce::Image::ARGB, a.getWidth(), a.getHeight(), true));
    }
};
} // namespace

TEST_F(ButtonText, OneLineWhenJucesTextWouldBeSqueezed)
{
    const juce::String text = "Lateral / Vertical";
    juce::TextButton probe(text);
    probe.setSize(200, 24);
    const auto font = look.getTextButtonFont(probe, 24); // 14.4 units: indents 8 and 8, yIndent 4
    const auto width = juce::GlyphArrangement::getStringWidth(font, text);
    // The text width needs a fraction, or rounding it up and down would give the same button size.
    // With a width of 120.3, the three sizes below are 121 + 16 = 137, 120 + 16 = 136 and 120 - 2
    // = 118.
    ASSERT_GT(width - std::floor(width), 0.01f);

    // The returned lambda is called after this one has ended, so it keeps w by value; text belongs
    // to the test and can stay a reference.
    const auto fitted = [&](int w)
    {
        return [&, w](juce::Graphics& g)
        { g.drawFittedText(text, 8, 4, w - 16, 16, juce::Justification::centred, 2); };
    };
    // The full button area without indents and without an ellipsis.
    const auto whole = [&](int w) {
        return [&, w](juce::Graphics& g)
        { g.drawText(text, 0, 0, w, 24, juce::Justification::centred, false); };
    };
    // Back inside the indents, with the last argument asking for an ellipsis.
    const auto cut = [&](int w)
    {
        return [&, w](juce::Graphics& g)
        { g.drawText(text, 8, 4, w - 16, 16, juce::Justification::centred, true); };
    };

    // Exactly fitting the indented width (or narrower): JUCE's own drawing.
    const auto fits = (int)std::ceil(width) + 16;
    // One unit short of that: the whole button, one line, centred.
    const auto short1 = (int)std::floor(width) + 16;
    // Wider than the button itself: cut with an ellipsis inside the indents.
    const auto narrow = (int)std::floor(width) - 2;

    juce::TextButton a(text), b(text), c(text);
    a.setSize(fits, 24);
    b.setSize(short1, 24);
    c.setSize(narrow, 24);

    // Each pair has to match to the pixel. The second button is a single unit narrower than the
    // first, which puts the switch from JUCE's layout to the single line right at the text's
    // width.
    EXPECT_EQ(differences(drawn(a), reference(a, fitted(fits))), 0);
    EXPECT_EQ(differences(drawn(b), reference(b, whole(short1))), 0);
    EXPECT_EQ(differences(drawn(c), reference(c, cut(narrow))), 0);
    // Two empty images would also be equal, so this makes sure that there was text to compare.
    EXPECT_GT(ink(drawn(b)), 50);
    // JUCE's fitted text would have looked different there.
    EXPECT_GT(differences(drawn(b), reference(b, fitted(short1))), 20);

    // No width left inside the indents and a wider text: nothing at all.
    juce::TextButton tiny(text);
    // The indents alone take 16 units, so 6 - 16 leaves a negative width.
    tiny.setSize(6, 24);
    EXPECT_EQ(ink(drawn(tiny)), 0);

    // A disabled button's text at half alpha.
    c.setEnabled(false);
    const auto dim = drawn(c);
    // Full ink has alpha 255, so half of it peaks at 0x80. The lower limit allows for thin strokes
    // that cover no pixel completely, while still ruling out text dimmed twice.
    int strongest = 0;
    for (int y = 0; y < dim.getHeight(); ++y)
        for (int x = 0; x < dim.getWidth(); ++x)
            strongest = std::max(strongest, (int)dim.getPixelAt(x, y).getAlpha());
    EXPECT_LE(strongest, 0x80);
    EXPECT_GT(strongest, 0x60);
}

TEST_F(ButtonText, FormControlFontAndTheWidthCache)
{
    juce::TextButton button("OK");
    button.setSize(80, 30);
    brivane::markFormControl(button);
    ASSERT_TRUE(brivane::isFormControl(button));

    // A marked form control gets the regular embedded face at a fixed 14 units, even though its
    // height of 30 would give an ordinary button 16.
    const auto font = look.getTextButtonFont(button, 30);
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    EXPECT_FALSE(font.isBold());
    EXPECT_EQ(font.getMetricsKind(), look.getDefaultMetricsKind());
    EXPECT_EQ(font.getTypefacePtr(), look.fonts->slots[brivane::face::Embedded::oxygenRegular]);

    juce::TextButton plain("OK");
    // Ordinary buttons use 0.6 of their height up to 16 units: 30 would give 18 and is held at 16,
    // while 20 gives 12.
    EXPECT_FLOAT_EQ(look.getTextButtonFont(plain, 30).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ(look.getTextButtonFont(plain, 20).getHeight(), 12.0f);

    // Drawing has a side effect that is checked next: the measured width stays in the shared cache
    // under its font and text.
    drawn(button);
    EXPECT_TRUE(brivane::buttonTextWidths().contains(font, "OK"));

    int measured = 0;
    // Stands in for real measuring. It counts its calls and returns the number of characters, so
    // "128" is 3 wide.
    brivane::TextWidthCache cache([&](const juce::Font&, const juce::String& t)
                                  { return ++measured, (float)t.length(); });
    const juce::Font f(juce::FontOptions(12.0f));
    // Puts in "0" to "128", one more than the 128 entries the cache holds, so the oldest, "0", has
    // to go.
    for (int i = 0; i < 129; ++i)
        cache.widthFor(f, juce::String(i));
    EXPECT_EQ(measured, 129);
    EXPECT_EQ(cache.size(), 128u);
    EXPECT_FALSE(cache.contains(f, "0"));
    EXPECT_TRUE(cache.contains(f, "1"));
    EXPECT_TRUE(cache.contains(f, "128"));

    // Answered from the cache, so the count of measurements stays at 129.
    EXPECT_FLOAT_EQ(cache.widthFor(f, "128"), 3.0f);
    EXPECT_EQ(measured, 129);
    // Fonts of another height are other entries.
    cache.widthFor(f.withHeight(13.0f), "128");
    // The new entry was measured and, with the cache full, pushed out "1", by then the oldest.
    EXPECT_EQ(measured, 130);
    EXPECT_FALSE(cache.contains(f, "1"));
}

namespace
{
// Draws labels through the look without a window and reduces the picture to the columns that hold
// ink, which is enough to locate glyphs from left to right.
class LabelDrawing : public ::testing::Test
{
protected:
    brivane::LookAndFeel look;

    juce::Image drawn(juce::Label& label)
    {
        juce::Image image(juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        juce::Graphics g(image);
        look.drawLabel(g, label);
        return image;
    }

    // Columns with ink, left to right.
    static std::vector<int> inkColumns(const juce::Image& image)
    {
        // Faint smoothing up to alpha 0x20 does not count as ink, so that neighbouring glyphs stay
        // apart.
        std::vector<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt(x, y).getAlpha() > 0x20)
                {
                    // Leaving the row loop lists a column once, and the columns come out in rising
                    // order; the search for gaps between glyphs relies on both.
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
};
} // namespace

TEST_F(LabelDrawing, TabularDigitsKeepTheDecimalPointInPlace)
{
    const auto font = juce::Label().getFont();
    const auto one = juce::GlyphArrangement::getStringWidth(font, "1");
    const auto eight = juce::GlyphArrangement::getStringWidth(font, "8");
    // If "1" and "8" were equally wide, the decimal point would stay put without tabular digits
    // too, and the test would prove nothing.
    ASSERT_GT(std::abs(one - eight), 1.0f); // proportional digits in this face

    for (const auto justification : {juce::Justification::centred, juce::Justification::centredLeft,
                                     juce::Justification::centredRight, juce::Justification::bottomRight})
        for (const bool tabular : {true, false})
        {
            const auto point = [&](const char* text)
            {
                juce::Label label({}, text);
                label.setSize(120, 30);
                label.setJustificationType(justification);
                label.getProperties().set("tabularDigits", tabular);
                // The decimal point's left edge: where the second run of inked columns starts.
                const auto columns = inkColumns(drawn(label));
                // Looks for the first jump in the column numbers: 50, 51, 52, 55 gives 55. The
                // first run is the leading digit, so the second starts with the point.
                for (size_t i = 1; i < columns.size(); ++i)
                    if (columns[i] > columns[i - 1] + 1)
                        return columns[i];
                return -1;
            };
            const auto one = point("1.0"), eight = point("8.0");
            // Also catches the -1 for a picture with no gap, which would otherwise make two failed
            // searches look equal.
            EXPECT_GT(one, 0);
            // Right-aligned text is left out of the second check: the same ".0" follows the point
            // in both texts, so the point stays in place there even with proportional digits.
            if (tabular)
                EXPECT_EQ(one, eight) << justification;
            else if (!(justification & juce::Justification::right))
                EXPECT_NE(one, eight) << justification;
        }

    // Digits sit centred in cells of the widest digit's advance.
    juce::Label label({}, "18");
    label.setSize(120, 30);
    label.setJustificationType(juce::Justification::centredLeft);
    // With no border the first digit's cell starts at x = 0, so image columns can be compared with
    // cell positions directly.
    label.setBorderSize({0, 0, 0, 0});
    label.getProperties().set("tabularDigits", true);
    const auto advance = brivane::face::tabularDigitWidth(font);
    const auto columns = inkColumns(drawn(label));
    // Fatal, because front() and back() below need at least one column.
    ASSERT_FALSE(columns.empty());
    juce::GlyphArrangement reference;
    // The spare width of the cell is split evenly, so "1" starts at half of advance minus its own
    // width. The huge line width keeps the glyph from being cut off.
    reference.addCurtailedLineOfText(font, "1", (advance - one) / 2.0f, 0.0f, 1e10f, false);
    EXPECT_NEAR((float)columns.front(), reference.getBoundingBox(0, 1, true).getX(), 1.0f);
    // Two digits fill two cells, so no ink may lie beyond twice the advance.
    EXPECT_LE(columns.back(), (int)std::ceil(2.0f * advance));
}

TEST_F(LabelDrawing, BackgroundTextColourAndEditing)
{
    const auto& theme = *look.currentTheme;
    juce::Label label({}, "Threshold");
    label.setSize(100, 24);
    label.setColour(juce::Label::backgroundColourId, juce::Colour(0xff203040));

    const auto image = drawn(label);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // corner size 4
    // At half the height the rounded corners play no part, and the text has not started yet, so
    // the pixel shows the pure background colour.
    EXPECT_EQ(image.getPixelAt(2, 12), juce::Colour(0xff203040));

    // The text in the label's text colour, halved when disabled.
    juce::Label plain({}, "Threshold");
    plain.setSize(100, 24);
    // Picks the pixel with the highest alpha, which is the one a stroke covers best and so the
    // closest to the real text colour.
    const auto strongest = [&](const juce::Image& im)
    {
        juce::Colour best;
        for (int y = 0; y < im.getHeight(); ++y)
            for (int x = 0; x < im.getWidth(); ++x)
                if (im.getPixelAt(x, y).getAlpha() > best.getAlpha())
                    best = im.getPixelAt(x, y);
        return best;
    };
    const auto full = strongest(drawn(plain));
    // The alpha is filled up first, so this compares the colour alone; the opacity has its own
    // check.
    EXPECT_TRUE(near(full.withAlpha((juce::uint8)0xff), theme.text, 2));
    EXPECT_GT(full.getAlpha(), 0xe0);
    plain.setEnabled(false);
    // Measured against the enabled label's own peak rather than 255, since the strokes may not
    // cover any pixel fully.
    EXPECT_NEAR(strongest(drawn(plain)).getAlpha(), full.getAlpha() / 2.0, 1.5);

    // While edited, the editor draws the text; the label only its background.
    juce::Label empty;
    // Same size and background but no text: the picture the edited label has to match.
    empty.setSize(100, 24);
    empty.setColour(juce::Label::backgroundColourId, juce::Colour(0xff203040));
    label.setEditable(true);
    label.showEditor();
    ASSERT_TRUE(label.isBeingEdited());
    // Only the look's own drawing is captured, not the editor, which is a child component. Label
    // text drawn during editing would therefore show up as a difference.
    const auto edited = drawn(label);
    const auto blank = drawn(empty);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(edited.getPixelAt(x, y), blank.getPixelAt(x, y)) << x << ", " << y;
    // Closes the editor and discards its contents, so the label is no longer being edited when it
    // is destroyed.
    label.hideEditor(true);
}
