/*
 * Draws combo boxes, popup menu items, tooltips and text editors with LookAndFeel into transparent
 * images and checks them by single pixels and by the bounding box of their ink. Expected colours
 * come from the look's current theme or its accent members, while expected positions are worked
 * out in the tests from the sizes given. Most checks paint off screen through paintOf or a direct
 * draw call; the two tests that need real windows skip themselves when none can be opened. Each
 * look is declared before the components that use it, so it outlives them.
 */
#include "look/DesktopWindow.h"
#include "look/PixelChecks.h"
#include "look/RealWindow.h"

#include "look/IconPaths.h"
#include "look/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using brivane::LookAndFeel;

using brivane::testing::near;
using brivane::testing::savePng;

// The image starts fully transparent and has one pixel per unit, so a pixel's coordinates are the
// component's own local ones and unpainted places read as alpha 0.
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Bounding box of the pixels inside the area that the predicate picks.
template <typename Predicate>
juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Rectangle<int> area, Predicate isInk)
{
    // Stays empty when no pixel is picked, which callers test with isEmpty(). Right and bottom are
    // exclusive: ink in columns 5 to 7 gives getX() 5 and getRight() 8.
    juce::Rectangle<int> box;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isInk(image.getPixelAt(x, y)))
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                box = any ? box.getUnion(pixel) : pixel;
                any = true;
            }
    return box;
}

// Bounding box of the pixels that differ from the background colour inside the area.
juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // The comparison is exact, so a faintly covered antialiased pixel counts as ink too. The box
    // can therefore reach up to a pixel beyond the ideal shape on each side, which is why callers
    // compare with a tolerance of 1.
    return inkBounds(image, area, [background](juce::Colour p) { return p != background; });
}

juce::Colour alphaScaled(juce::Colour c, double factor)
{
    // Rounds to the nearest whole alpha, and in the default rounding mode a half goes to the even
    // neighbour: 255 at 0.5 is 127.5 and becomes 128, 255 at 0.4 becomes 102.
    return c.withAlpha((juce::uint8)std::nearbyint(c.getAlpha() * factor));
}
} // namespace

// A 100 x 24 box at scale 1: plate with corner 4, outline in the edge colour, a 9-unit caret
// centred 7 units from the right edge, and the text label in the remaining 89 units.
TEST(ComboBoxDrawing, PlateOutlineCaretAndLabel)
{
    LookAndFeel look;
    const auto& t = *look.currentTheme;
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setBounds(0, 0, 100, 24);

    const auto picture = paintOf(box);
    // The enlargement by 4 is for viewing; the checks below read the unscaled picture.
    savePng(picture.rescaled(400, 96, juce::Graphics::lowResamplingQuality), "OMBRA_COMBO_PNG");

    // The corner pixel lies outside the rounded plate. The limit is 10 rather than 0 to allow a
    // trace of antialiasing.
    EXPECT_LT(picture.getPixelAt(0, 0).getAlpha(), 10);
    // The outline is sampled at the middle of each side, away from the rounded corners. The last
    // column is 99 and the last row 23.
    EXPECT_EQ(picture.getPixelAt(50, 0), t.edge);
    EXPECT_EQ(picture.getPixelAt(0, 12), t.edge);
    EXPECT_EQ(picture.getPixelAt(99, 12), t.edge);
    EXPECT_EQ(picture.getPixelAt(50, 23), t.edge);
    EXPECT_EQ(picture.getPixelAt(30, 12), t.control);

    // The caret: the icon's outline scaled from its 256-unit square to 9 units around (93, 12).
    const auto& caret = brivane::icons::iconPath("caret-down-bold.svg");
    ASSERT_FALSE(caret.isEmpty());
    // The scale comes first and the shift second, so the shift is in box units: the 9-unit square
    // covers x 88.5 to 97.5 and y 7.5 to 16.5.
    const auto expected = caret.getBoundsTransformed(
        juce::AffineTransform::scale(9.0f / 256.0f).translated(93.0f - 4.5f, 12.0f - 4.5f));
    // The area covers columns 80 to 97 and rows 2 to 21, which keeps it off the outline in column
    // 99 and rows 0 and 23. Otherwise the edge colour would count as caret ink.
    const auto ink = inkBounds(picture, {80, 2, 18, 20}, t.control);
    EXPECT_NEAR(ink.getX(), expected.getX(), 1.0);
    EXPECT_NEAR(ink.getRight(), expected.getRight(), 1.0);
    EXPECT_NEAR(ink.getY(), expected.getY(), 1.0);
    EXPECT_NEAR(ink.getBottom(), expected.getBottom(), 1.0);

    // A fully covered caret pixel: the arrow colour, and 40 % of its alpha when disabled.
    juce::Point<int> solid{-1, -1};
    // Both loops stop at the first match because solid.x is no longer negative. A partly covered
    // pixel is a blend with the plate and does not match exactly.
    for (int y = ink.getY(); y < ink.getBottom() && solid.x < 0; ++y)
        for (int x = ink.getX(); x < ink.getRight() && solid.x < 0; ++x)
            if (picture.getPixelAt(x, y) == t.textDim)
                solid = {x, y};
    // Still -1 if no pixel matched; the test must stop here, since the same point is read again
    // from the disabled picture.
    ASSERT_GE(solid.x, 0);

    box.setEnabled(false);
    const auto disabled = paintOf(box);
    // The disabled caret is blended over the plate, so the expected value is the dimmed arrow
    // colour laid over the control colour, not the dimmed colour itself.
    const auto expectedDisabled = t.control.overlaidWith(alphaScaled(t.textDim, 0.4));
    EXPECT_TRUE(near(disabled.getPixelAt(solid.x, solid.y), expectedDisabled))
        << disabled.getPixelAt(solid.x, solid.y).toString() << " " << expectedDisabled.toString();
    // Rules out half alpha, which is close to 40 %. The wider tolerance of 4 makes this a stricter
    // demand: the pixel has to be clearly different from the 50 % blend.
    EXPECT_FALSE(
        near(disabled.getPixelAt(solid.x, solid.y), t.control.overlaidWith(alphaScaled(t.textDim, 0.5)), 4));

    // The label leaves 11 units for the caret; a form control gets the 14-unit font.
    auto* label = dynamic_cast<juce::Label*>(box.getChildComponent(0));
    ASSERT_NE(label, nullptr);
    // One unit is left free at the left, top and bottom for the outline: 24 - 2 gives the height
    // 22, and 100 - 11 gives the width 89.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 1, 89, 22));
    EXPECT_EQ(label->getFont().getHeight(), 11.0f);
    brivane::markFormControl(box);
    // The mark does not change the bounds, so the layout is run again by hand before the font is
    // read.
    box.resized();
    EXPECT_EQ(label->getFont().getHeight(), 14.0f);
    box.setLookAndFeel(nullptr);
}

// The look is set on the outermost component alone, and the box sits two levels below it. Without
// the property the options must name that outermost component as parent, not the nearer editor;
// with it there is no parent, which puts the menu on the desktop.
TEST(ComboBoxDrawing, MenuStaysInTheEditorUnlessAParentKeepsItsOwn)
{
    LookAndFeel look;
    juce::Component top, editor;
    juce::ComboBox box;
    top.setBounds(0, 0, 300, 200);
    editor.setBounds(10, 10, 200, 100);
    box.setBounds(20, 30, 100, 24);
    top.addAndMakeVisible(editor);
    editor.addAndMakeVisible(box);
    top.setLookAndFeel(&look);

    juce::Label label;
    label.setSize(98, 22);
    auto options = look.getOptionsForComboBoxPopupMenu(box, label);
    EXPECT_EQ(options.getParentComponent(), &top);
    EXPECT_EQ(options.getTargetComponent(), &box);
    EXPECT_EQ(options.getTargetScreenArea(), box.getScreenBounds());
    // The minimum width is the box's own 100, not the label's 98, while the item height of 22 is
    // the label's.
    EXPECT_EQ(options.getMinimumWidth(), 100);
    EXPECT_EQ(options.getStandardItemHeight(), 22);

    // The value is false on purpose: code that read the value instead of asking whether the
    // property exists would still return the top component.
    editor.getProperties().set("keepsOwnMenus", false);
    options = look.getOptionsForComboBoxPopupMenu(box, label);
    EXPECT_EQ(options.getParentComponent(), nullptr) << "presence alone counts";
    EXPECT_EQ(options.getTargetComponent(), &box);

    // A box on its own cannot hold its menu.
    juce::ComboBox alone;
    alone.setBounds(0, 0, 100, 24);
    // The box has no parent here, so the outermost component would be the box itself.
    EXPECT_EQ(look.getOptionsForComboBoxPopupMenu(alone, label).getParentComponent(), nullptr);
    top.setLookAndFeel(nullptr);
}

// Menu items of 200 x 24: a highlight inset by 4 and 1 with corner 4 in the accent that reads
// on controls, and a tick of the font's ascent centred in the 17-unit icon area at x 6.
TEST(PopupMenuDrawing, HighlightTickAndBackground)
{
    LookAndFeel look;
    const auto clear = juce::Colours::transparentBlack;
    const juce::Rectangle<int> area(0, 0, 200, 24);
    const auto tickColour = look.findColour(juce::PopupMenu::textColourId);
    const auto side = look.getPopupMenuFont().getAscent();
    // The tick is as large as the font's ascent, so its square moves with the font but its centre
    // stays at x 14.5 (6 + 17 / 2) and y 11 (22 / 2). An ascent of 11 would put the square at x 9,
    // y 5.5.
    const juce::Rectangle<float> tickSquare(6.0f + (17.0f - side) / 2.0f, (22.0f - side) / 2.0f, side, side);

    // Each call paints one item into a fresh transparent image, so results do not build on each
    // other. Mind the order: separator is the fourth argument here but comes right after the area
    // in drawPopupMenuItem.
    const auto draw =
        [&](bool active, bool highlighted, bool ticked, bool separator, const juce::Drawable* icon)
    {
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        juce::Graphics g(image);
        look.drawPopupMenuItem(g, area, separator, active, highlighted, ticked, false, "Link", {}, icon,
                               nullptr);
        return image;
    };

    const auto highlighted = draw(true, true, true, false, nullptr);
    savePng(highlighted.rescaled(800, 96, juce::Graphics::lowResamplingQuality), "OMBRA_MENU_ITEM_PNG");
    // Column 150 is well to the right of the short text. The inset leaves columns 4 to 195 and
    // rows 1 to 22, so the samples that follow take the first and last pixel on each side.
    EXPECT_EQ(highlighted.getPixelAt(150, 12), look.accentOnControl);
    EXPECT_EQ(highlighted.getPixelAt(150, 1), look.accentOnControl);
    EXPECT_EQ(highlighted.getPixelAt(150, 22), look.accentOnControl);
    EXPECT_EQ(highlighted.getPixelAt(4, 12), look.accentOnControl);
    EXPECT_EQ(highlighted.getPixelAt(195, 12), look.accentOnControl);
    // Four points just outside the highlight and two at its rounded corners. The corner pixels may
    // be slightly covered, hence a limit of 60 instead of 0.
    for (const auto& p : {juce::Point<int>(150, 0), juce::Point<int>(150, 23), juce::Point<int>(3, 12),
                          juce::Point<int>(196, 12), juce::Point<int>(4, 1), juce::Point<int>(195, 22)})
        EXPECT_LT(highlighted.getPixelAt(p.x, p.y).getAlpha(), 60) << p.toString();

    // The tick, in the text colour on the accent, inside its square and centred in it.
    const auto tick = look.getTickShape(1.0f);
    // The tick keeps its proportions, so it may fill the square in one direction only. The
    // comparison needs its fitted bounds, not the square's.
    const auto tickBounds = tick.getBoundsTransformed(tick.getTransformToScaleToFit(tickSquare, true));
    // Starts at column 8, past the highlight's rounded corner (4 + 4), and ends at 23, where the
    // icon area ends (6 + 17). Neither the corner nor the item text can then count as tick.
    const auto tickInk = inkBounds(highlighted, {8, 2, 15, 20}, look.accentOnControl);
    EXPECT_NEAR(tickInk.getX(), tickBounds.getX(), 1.0) << tickInk.toString() << " " << tickBounds.toString();
    EXPECT_NEAR(tickInk.getRight(), tickBounds.getRight(), 1.0);
    EXPECT_NEAR(tickInk.getY(), tickBounds.getY(), 1.0);
    EXPECT_NEAR(tickInk.getBottom(), tickBounds.getBottom(), 1.0);
    // Thin strokes are mostly blended at their rims, so one pixel of the exact text colour is
    // enough.
    bool tickInTextColour = false;
    for (int y = tickInk.getY(); y < tickInk.getBottom(); ++y)
        for (int x = tickInk.getX(); x < tickInk.getRight(); ++x)
            tickInTextColour = tickInTextColour || highlighted.getPixelAt(x, y) == look.textOnAccent;
    EXPECT_TRUE(tickInTextColour);

    // Without a highlight the item has no background, so the ink is measured against transparency
    // and the area can begin at column 4.
    const auto plainTicked = draw(true, false, true, false, nullptr);
    const auto plainInk = inkBounds(plainTicked, {4, 0, 19, 24}, clear);
    EXPECT_NEAR(plainInk.toFloat().getCentreX(), tickInk.toFloat().getCentreX(), 0.5f) << "the same tick";
    EXPECT_NEAR(plainInk.toFloat().getCentreY(), tickInk.toFloat().getCentreY(), 0.5f) << "the same tick";
    bool tickInMenuText = false;
    for (int y = plainInk.getY(); y < plainInk.getBottom(); ++y)
        for (int x = plainInk.getX(); x < plainInk.getRight(); ++x)
            tickInMenuText = tickInMenuText || plainTicked.getPixelAt(x, y) == tickColour;
    EXPECT_TRUE(tickInMenuText);
    // The counter-check: an unticked item leaves this area empty, so the ink measured above
    // belongs to the tick and not to the text.
    EXPECT_TRUE(inkBounds(draw(true, false, false, false, nullptr), {4, 0, 19, 24}, clear).isEmpty());

    // Inactive: no accent even when highlighted; the tick at half alpha.
    const auto inactive = draw(false, true, true, false, nullptr);
    // ASSERT ends the test at the first accent pixel instead of reporting up to 4800 of them.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 24; ++y)
            ASSERT_FALSE(near(inactive.getPixelAt(x, y), look.accentOnControl, 6)) << x << "," << y;
    // Searches the box found for the plain active tick, since being inactive changes the tick's
    // alpha and not its place.
    int halfTick = 0;
    for (int y = plainInk.getY(); y < plainInk.getBottom(); ++y)
        for (int x = plainInk.getX(); x < plainInk.getRight(); ++x)
            halfTick += near(inactive.getPixelAt(x, y), alphaScaled(tickColour, 0.5)) ? 1 : 0;
    EXPECT_GT(halfTick, 0);

    // An icon replaces the tick; a ticked separator shows only its line.
    juce::DrawableRectangle icon;
    icon.setRectangle(juce::Parallelogram<float>({0.0f, 0.0f, 10.0f, 10.0f}));
    icon.setFill(juce::Colours::red);
    const auto withIcon = draw(true, false, true, false, &icon);
    for (int y = 0; y < 24; ++y)
        for (int x = 4; x < 26; ++x)
        {
            // The colour is read back without its alpha multiplied in, so a half-covered rim pixel
            // of the icon still reads as red. The loose limits allow for rounding at low alpha.
            const auto p = withIcon.getPixelAt(x, y);
            EXPECT_TRUE(p.getAlpha() == 0 || (p.getRed() > 200 && p.getGreen() < 40)) << x << "," << y;
        }
    const auto separator = draw(true, false, true, true, nullptr);
    // Taken over the whole item: a height of 1 shows that neither the text nor the tick was drawn
    // along with the line.
    const auto separatorInk = inkBounds(separator, area, clear);
    EXPECT_EQ(separatorInk.getHeight(), 1);
    EXPECT_EQ(separatorInk.getX(), 5);

    // The menu's own background: corner 8, painted opaque although its colour is 0xFE.
    juce::Image background(juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g(background);
        look.drawPopupMenuBackgroundWithOptions(g, 120, 80, juce::PopupMenu::Options());
    }
    EXPECT_EQ(background.getPixelAt(60, 40), look.currentTheme->control.withAlpha((juce::uint8)0xff));
    EXPECT_EQ(background.getPixelAt(60, 0), look.currentTheme->control.withAlpha((juce::uint8)0xff));
    // With corner 8 the arc's centre is (8, 8). The middle of pixel (1, 1) is about 9.2 away and
    // so outside, while the farthest point of pixel (3, 3) is about 7.1 away and so fully covered.
    EXPECT_LT(background.getPixelAt(1, 1).getAlpha(), 10) << "corner 8";
    EXPECT_EQ(background.getPixelAt(3, 3).getAlpha(), 0xff) << "corner 8";
}

TEST(PopupMenuDrawing, ItemsAre24UnitsHighAndSeparators8)
{
    LookAndFeel look;
    // The requested height must not matter, whether it is zero, smaller than, equal to or larger
    // than the fixed one.
    for (const int asked : {0, 16, 24, 40})
    {
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSize("Lateral / Vertical", false, asked, w, h);
        EXPECT_EQ(h, 24) << asked;
        int widthAt24 = 0, unused = 0;
        // The qualified name bypasses the override and gives JUCE's own width for a height of 24.
        // The override must return that same width whatever height was asked for.
        look.juce::LookAndFeel_V4::getIdealPopupMenuItemSize("Lateral / Vertical", false, 24, widthAt24,
                                                             unused);
        EXPECT_EQ(w, widthAt24) << asked;

        look.getIdealPopupMenuItemSize({}, true, asked, w, h);
        EXPECT_EQ(h, 8) << asked;
    }
}

// A tooltip: corner 8, no outline whatever its colour, 13-unit bold text centred.
TEST(TooltipDrawing, RoundedPlateWithoutOutline)
{
    LookAndFeel look;
    const auto& t = *look.currentTheme;
    // Red makes an outline easy to tell from the plate, should one be drawn.
    look.setColour(juce::TooltipWindow::outlineColourId, juce::Colours::red);

    const juce::String tip("Threshold");
    // Only the size of these bounds is used; the picture is drawn from its own origin.
    const auto bounds = look.getTooltipBounds(tip, {0, 0}, {0, 0, 800, 600});
    const int w = bounds.getWidth(), h = bounds.getHeight();
    juce::Image picture(juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g(picture);
        look.drawTooltip(g, tip, w, h);
    }
    savePng(picture.rescaled(w * 6, h * 6, juce::Graphics::lowResamplingQuality), "OMBRA_TOOLTIP_PNG");

    EXPECT_LT(picture.getPixelAt(0, 0).getAlpha(), 10);
    // With corner 5 the middle of this pixel would lie just inside the arc, about 4.95 from (5,
    // 5), and be partly painted. With corner 8 it is well outside.
    EXPECT_LT(picture.getPixelAt(1, 1).getAlpha(), 10) << "corner 8, not 5";
    EXPECT_EQ(picture.getPixelAt(3, 3), t.control);
    for (const auto& p : {juce::Point<int>(w / 2, 0), juce::Point<int>(0, h / 2),
                          juce::Point<int>(w - 1, h / 2), juce::Point<int>(w / 2, h - 1)})
        EXPECT_EQ(picture.getPixelAt(p.x, p.y), t.control) << "no outline at " << p.toString();

    // Text pixels: opaque and not the plate (the plate's rounded rim is not opaque).
    const auto ink = inkBounds(picture, picture.getBounds(),
                               [&](juce::Colour p) { return p.getAlpha() == 0xff && p != t.control; });
    EXPECT_NEAR(ink.toFloat().getCentreX(), w / 2.0f, 1.0f);
    // The vertical tolerance is wider because the word has no descenders, so its ink is not
    // centred within the line of text.
    EXPECT_NEAR(ink.toFloat().getCentreY(), h / 2.0f, 2.0f);
    EXPECT_GE(ink.getX(), 3) << "the text fits its window";
    EXPECT_LE(ink.getRight(), w - 3);

    // Bold 13 in the embedded face: as wide as the same word drawn in Oxygen Bold at 13.
    const juce::Font bold(juce::FontOptions(look.fonts->slots[brivane::face::Embedded::oxygenBold])
                              .withHeight(13.0f)
                              .withMetricsKind(juce::TypefaceMetricsKind::legacy));
    // The string width includes the small gaps before the first and after the last letter, which
    // the ink does not; the 3 units allow for that.
    EXPECT_NEAR((float)ink.getWidth(), juce::GlyphArrangement::getStringWidth(bold, tip), 3.0f);
}

TEST(TextEditorDrawing, BackgroundAlphaAndOutline)
{
    LookAndFeel look;
    const auto& t = *look.currentTheme;

    // A translucent background keeps its alpha, 0xfe is drawn as fully opaque, and an editor
    // declared opaque must also fill its corners.
    const struct
    {
        juce::uint32 background;
        juce::uint8 alphaDrawn;
        bool opaque;
    } cases[] = {{0x80336699, 0x80, false}, {0xfe336699, 0xff, false}, {0xff336699, 0xff, true}};

    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setLookAndFeel(&look);
        editor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(c.background));
        editor.setOpaque(c.opaque);
        editor.setBounds(0, 0, 80, 24);
        const auto picture = paintOf(editor);

        const auto centre = picture.getPixelAt(40, 12);
        EXPECT_EQ(centre.getAlpha(), c.alphaDrawn) << juce::String::toHexString((int)c.background);
        // Alpha was checked above, so only the colour counts here. At alpha 0x80 the stored
        // channels are multiplied by alpha and lose some precision, hence the tolerance of 3.
        EXPECT_TRUE(near(centre.withAlpha((juce::uint8)0xff), juce::Colour(0xff336699), 3));
        EXPECT_EQ(picture.getPixelAt(40, 0), t.edge);
        EXPECT_EQ(picture.getPixelAt(0, 12), t.edge);
        // An opaque component has to paint each of its pixels, so its outline runs into the square
        // corner; otherwise the corner is rounded and left clear.
        if (!c.opaque)
            EXPECT_LT(picture.getPixelAt(0, 0).getAlpha(), 10);
        else
            EXPECT_EQ(picture.getPixelAt(0, 0), t.edge);

        editor.setEnabled(false);
        EXPECT_FALSE(near(paintOf(editor).getPixelAt(40, 0), t.edge, 10)) << "no outline when disabled";
        editor.setLookAndFeel(nullptr);
    }
}

// The box's own menu, opened in a window: inside the editor's top-level component, or on the
// desktop when a parent keeps its own menus; rounded, the current item highlighted and ticked.
TEST(ComboBoxDrawing, OpenMenuLivesWhereTheOptionsSay)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    LookAndFeel look;
    for (const bool keepsOwn : {false, true})
    {
        // Declared before the editor and the box, so these are destroyed first and leave the
        // window while it still exists. They take the look from it as their parent.
        brivane::testing::DesktopWindow window({300, 200, 400, 300}, &look);
        juce::Component editor;
        juce::ComboBox box;
        editor.setBounds(0, 0, 400, 300);
        box.setBounds(40, 40, 160, 24);
        box.addItemList({"Left / right", "Linked", "Lateral / vertical"}, 1);
        // Ids start at 1 in the list above, so 2 selects the second item, the one expected to be
        // highlighted in the open menu.
        box.setSelectedId(2, juce::dontSendNotification);
        window.addAndMakeVisible(editor);
        editor.addAndMakeVisible(box);
        if (keepsOwn)
            editor.getProperties().set("keepsOwnMenus", true);
        ASSERT_TRUE(window.open());

        auto& desktop = juce::Desktop::getInstance();
        // Taken after the window has opened and before the popup, so that a desktop menu is the
        // one component more than this count.
        const int desktopBefore = desktop.getNumComponents();
        box.showPopup();

        // JUCE closes (and deletes) a menu when another program takes the keyboard: the menu is
        // looked at only between two rounds of messages, and a closed one is opened again.
        juce::Component::SafePointer<juce::Component> menu;
        const auto found = [&]
        {
            // A menu on the desktop is the newest component there and is looked up as the last
            // one.
            if (keepsOwn && desktop.getNumComponents() > desktopBefore)
                menu = desktop.getComponent(desktop.getNumComponents() - 1);
            // The editor is the window's first child, so a second one is the menu, added on top as
            // the last.
            if (!keepsOwn && window.getNumChildComponents() > 1)
                menu = window.getChildComponent(window.getNumChildComponents() - 1);
            // Opens the menu again only when none was found and the box has none pending, so that
            // a menu still on its way is not opened twice. The SafePointer turns null by itself
            // when JUCE deletes the menu.
            if (menu == nullptr && !box.isPopupActive())
            {
                window.holdKeyboard();
                box.showPopup();
            }
            // A menu that exists but is not yet shown or laid out does not count, as its size is
            // needed for the picture below.
            return menu != nullptr && menu->isShowing() && menu->getHeight() > 0;
        };
        ASSERT_TRUE(brivane::testing::pumpUntil(found)) << "keepsOwnMenus " << keepsOwn;
        EXPECT_EQ(menu->isOnDesktop(), keepsOwn);
        EXPECT_EQ(desktop.getNumComponents(), desktopBefore + (keepsOwn ? 1 : 0));

        juce::Image picture(juce::Image::ARGB, menu->getWidth(), menu->getHeight(), true);
        {
            juce::Graphics g(picture);
            menu->paintEntireComponent(g, false);
        }
        if (!keepsOwn)
            savePng(picture.rescaled(picture.getWidth() * 3, picture.getHeight() * 3,
                                     juce::Graphics::lowResamplingQuality),
                    "OMBRA_MENU_PNG");

        // Three 24-unit items inside a 3-unit border; the second is current.
        EXPECT_EQ(menu->getHeight(), 3 * 24 + 2 * 3);
        // (JUCE backs the menu with white where the display cannot show transparent windows.)
        if (!menu->isOpaque())
            EXPECT_LT(picture.getPixelAt(0, 0).getAlpha(), 10) << "corner 8";
        EXPECT_EQ(picture.getPixelAt(menu->getWidth() / 2, 1), look.currentTheme->control);
        // Row 39 is the middle of the second item: border 3, one item of 24, then half an item.
        // Column width - 12 stays clear of the text at the left; the next check reads the first
        // item at row 15.
        EXPECT_EQ(picture.getPixelAt(menu->getWidth() - 12, 3 + 24 + 12), look.accentOnControl);
        EXPECT_EQ(picture.getPixelAt(menu->getWidth() - 12, 3 + 12), look.currentTheme->control);
        const auto tick = inkBounds(picture, {3, 3 + 24 + 2, 22, 20}, look.accentOnControl);
        EXPECT_FALSE(tick.isEmpty()) << "the current item is ticked";

        // The box must see its menu closed before it and the window are destroyed, and before the
        // next pass counts the desktop's components again.
        juce::PopupMenu::dismissAllActiveMenus();
        brivane::testing::pumpUntil([&] { return !box.isPopupActive(); });
    }
}

// The outline takes the focus colour while the editor has the keyboard, unless it is read-only.
TEST(TextEditorDrawing, FocusedOutline)
{
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    LookAndFeel look;
    const auto& t = *look.currentTheme;
    for (const bool readOnly : {false, true})
        brivane::testing::runUndisturbed(
            [&]
            {
                // Window and editor are built inside the lambda, so each run starts with a new,
                // unfocused editor. A failing ASSERT in here leaves the lambda, not the whole
                // test.
                brivane::testing::DesktopWindow window({300, 300, 200, 100}, &look);
                juce::TextEditor editor;
                editor.setBounds(10, 10, 120, 24);
                editor.setReadOnly(readOnly);
                window.addAndMakeVisible(editor);
                ASSERT_TRUE(window.open());

                // Checked before the focus is taken, so the colour change below can only come from
                // the keyboard focus.
                EXPECT_EQ(paintOf(editor).getPixelAt(60, 0), t.edge);
                editor.grabKeyboardFocus();
                // The system grants focus some time after the request, so messages must run first.
                // The argument true also accepts focus held by a child of the editor.
                ASSERT_TRUE(brivane::testing::pumpUntil([&] { return editor.hasKeyboardFocus(true); }));
                EXPECT_EQ(paintOf(editor).getPixelAt(60, 0), readOnly ? t.edge : t.focus)
                    << "read-only " << readOnly;
            });
}
