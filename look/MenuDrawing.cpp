/*
 * Draws combo boxes and popup menus, and decides where a combo box's menu opens. Box frames are
 * snapped to the pixel grid before being filled and outlined. For menu items JUCE still lays out
 * text, shortcut and icon, while the highlight and the tick are painted here, around that base
 * call. The colours come from the JUCE colour ids and the accent pair held by the look and feel,
 * so the constructor must have set these first.
 */
#include "look/IconPaths.h"
#include "look/LookAndFeel.h"
#include "look/PixelSnapping.h"

#include <cmath>

namespace brivane
{
namespace
{
const juce::Identifier keepsOwnMenusId{"keepsOwnMenus"};

// The search starts at the box itself. The property's presence is what counts, so even a value of
// false keeps the menus separate.
bool anyParentKeepsOwnMenus(const juce::Component& box)
{
    for (auto* c = &box; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains(keepsOwnMenusId))
            return true;
    return false;
}
} // namespace

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                               juce::ComboBox& box)
{
    const auto snapped = snappedLocalBounds(box, width, height);
    const juce::Point<float> position{snapped.getX(), snapped.getY()};
    const juce::Point<float> size{snapped.getWidth(), snapped.getHeight()};

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillPath(makeSmoothRoundedRect(position, size, 4.0f, cornerSmoothing(size, 4.0f)));

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    strokeInsetOutline(g, position, size, 4.0f);

    // A disabled box is shown by its caret alone, at 40 percent of its alpha; the fill and outline
    // stay as they are.
    auto caretColour = box.findColour(juce::ComboBox::arrowColourId);
    if (!box.isEnabled())
        caretColour = withAlphaScaled(caretColour, 0.4);

    // The caret is centred 7 units in from the snapped right edge. Its path is scaled from 256
    // units to 9, hence the offset of 4.5 to centre it.
    const auto cx = position.x + size.x - 7.0f;
    const auto cy = (float)height / 2.0f;
    g.setColour(caretColour);
    g.fillPath(icons::iconPath("caret-down-bold.svg"),
               juce::AffineTransform::scale(9.0f / 256.0f).translated(cx - 4.5f, cy - 4.5f));
}

juce::Font LookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::Font(juce::FontOptions(isFormControl(box) ? 14.0f : 11.0f));
}

// Leaves one unit free at the left, top and bottom for the outline and ten at the right for the
// caret: a box 100 wide gets a label from 1 to 90.
void LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(1, 1, box.getWidth() - 11, box.getHeight() - 2);

    const auto font = getComboBoxFont(box);
    if (label.getFont() != font)
        label.setFont(font);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    // The base options already aim the menu at the box; what follows changes just the component
    // that will hold it.
    const auto options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label);
    auto* top = box.getTopLevelComponent();

    // A box that is its own top level would hold its menu inside its own bounds.
    if (top == &box || anyParentKeepsOwnMenus(box))
        return options;

    // Inside the editor's own window: a plug-in host may not allow extra desktop windows.
    return options.withParentComponent(top).withTargetScreenArea(options.getTargetScreenArea());
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options&)
{
    // The rounded corners leave some pixels unpainted, so JUCE must not treat the menu as opaque.
    // The stored alpha of 0xfe sees to that and is raised to full here for painting.
    g.setColour(opaqueWhenNearlyOpaque(findColour(juce::PopupMenu::backgroundColourId)));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 8.0f);
}

void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Centres a square tick in the column at the item's left. For an item 200 by 24 the indent is
    // 5, the inner height 22 and the column min(188, 22 / 1.3 rounded) = 17 wide, starting 6 units
    // in.
    const auto drawTick = [&](juce::Colour colour)
    {
        const int indent = juce::jmin(area.getWidth() / 20, 5);
        const int innerHeight = juce::jmax(area.getHeight() - 2, 0);
        const int iconWidth = juce::jmin(juce::jmax(area.getWidth() - 2 - 2 * indent, 0),
                                         (int)std::nearbyint((float)innerHeight / 1.3f));
        // The font's ascent sizes the tick, so it follows the menu text.
        const auto side = getPopupMenuFont().getAscent();
        const juce::Rectangle<float> square{
            (float)(area.getX() + 1 + indent) + ((float)iconWidth - side) / 2.0f,
            (float)area.getY() + ((float)innerHeight - side) / 2.0f, side, side};
        const auto tick = getTickShape(1.0f);
        g.setColour(colour);
        g.fillPath(tick, tick.getTransformToScaleToFit(square, true));
    };

    // Inactive items and separators get no highlight and go on to the plain drawing below.
    if (isActive && isHighlighted && !isSeparator)
    {
        g.setColour(accentOnControl);
        g.fillRoundedRectangle((float)area.getX() + 4.0f, (float)area.getY() + 1.0f,
                               (float)juce::jmax(area.getWidth() - 8, 0),
                               (float)juce::jmax(area.getHeight() - 2, 0), 4.0f);

        // Passed as not highlighted so that JUCE does not paint its own highlight over the rounded
        // one. The text colour is forced to the one chosen for the accent, even if the item has a
        // colour of its own, and the tick is held back to be drawn below.
        juce::LookAndFeel_V4::drawPopupMenuItem(g, area, false, true, false, false, hasSubMenu, text,
                                                shortcutKeyText, icon, &textOnAccent);
        // An icon uses the same column, so an item that has one shows no tick.
        if (isTicked && icon == nullptr)
            drawTick(textOnAccent);
        return;
    }

    // The tick is again passed as false, or JUCE would draw its own as well.
    juce::LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu,
                                            text, shortcutKeyText, icon, textColour);

    if (isTicked && !isSeparator && icon == nullptr)
    {
        const auto colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
        // A ticked item that is inactive has its tick at half alpha.
        drawTick(isActive ? colour : withAlphaScaled(colour, 0.5));
    }
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return juce::Font(withDefaultMetrics(juce::FontOptions(14.0f)));
}

// The standard height offered by the caller is ignored: items are laid out for 24 units and
// separators end up at 8. The base call still supplies the width.
void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                            int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, isSeparator ? 0 : 24, idealWidth,
                                                    idealHeight);
    if (isSeparator)
        idealHeight = 8;
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return 3;
}
} // namespace brivane
