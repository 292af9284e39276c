/*
 * Forwards look-and-feel callbacks to LookAndFeel_V4 with their arguments unchanged and returns
 * what it gives back. The theme still shows, because JUCE's drawing looks up the colour ids that
 * the constructor filled in. The base class is named in each call on purpose: an unqualified call
 * would go through virtual dispatch back to the same override and recurse without end. Nothing
 * here keeps state, so the order of calls does not matter.
 */
#include "look/LookAndFeel.h"

// JUCE's own drawing for the controls whose drawing is not written yet.
namespace brivane
{
// The outline is a new object owned by the caller through the returned pointer.
std::unique_ptr<juce::FocusOutline> LookAndFeel::createFocusOutlineForComponent(juce::Component& component)
{
    return juce::LookAndFeel_V4::createFocusOutlineForComponent(component);
}

// Returns a raw pointer that the caller takes over. The number of buttons tells the base how many
// of the three texts to use.
juce::AlertWindow* LookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3,
                                                  juce::MessageBoxIconType iconType, int numButtons,
                                                  juce::Component* associatedComponent)
{
    return juce::LookAndFeel_V4::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                   numButtons, associatedComponent);
}

// The base takes the box's fill and outline from the AlertWindow colour ids.
void LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& window,
                               const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    juce::LookAndFeel_V4::drawAlertBox(g, window, textArea, layout);
}

// The result holds one width per button in the order of the array; the alert window's layout
// relies on both.
juce::Array<int> LookAndFeel::getWidthsForTextButtons(juce::AlertWindow& window,
                                                      const juce::Array<juce::TextButton*>& buttons)
{
    return juce::LookAndFeel_V4::getWidthsForTextButtons(window, buttons);
}

int LookAndFeel::getAlertWindowButtonHeight()
{
    return juce::LookAndFeel_V4::getAlertWindowButtonHeight();
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V4::fillTextEditorBackground(g, width, height, editor);
}

// The base picks the normal or the focused outline colour by whether the editor has the keyboard
// focus.
void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V4::drawTextEditorOutline(g, width, height, editor);
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options& options)
{
    juce::LookAndFeel_V4::drawPopupMenuBackgroundWithOptions(g, width, height, options);
}

void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String& shortcutKeyText,
                                    const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The tick flag goes through as it is, so in this body JUCE draws the tick itself.
    juce::LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked,
                                            hasSubMenu, text, shortcutKeyText, icon, textColour);
}

// JUCE's item sizing asks for this font too, so changing it alters the menu's width as well as its
// text.
juce::Font LookAndFeel::getPopupMenuFont()
{
    return juce::LookAndFeel_V4::getPopupMenuFont();
}

// Both references are outputs that the base fills in. A standard height of zero or less lets the
// font decide the item height.
void LookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                            int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                                    idealHeight);
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return juce::LookAndFeel_V4::getPopupMenuBorderSize();
}

void LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                               int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    juce::LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH,
                                       box);
}

juce::Font LookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::LookAndFeel_V4::getComboBoxFont(box);
}

// The base also gives the label its font, which it gets from getComboBoxFont, so the two belong
// together.
void LookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    juce::LookAndFeel_V4::positionComboBoxText(box, label);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    // The base ties the menu to the box, makes it at least as wide and keeps the selected item
    // visible.
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label);
}

// Background, outline and text use the TooltipWindow colours set by the constructor.
void LookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    juce::LookAndFeel_V4::drawTooltip(g, text, width, height);
}

float LookAndFeel::getCallOutBoxCornerSize(const juce::CallOutBox& box)
{
    return juce::LookAndFeel_V4::getCallOutBoxCornerSize(box);
}
} // namespace brivane
