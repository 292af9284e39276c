#pragma once

#include "look/EmbeddedFonts.h"
#include "look/PixelSnapping.h"
#include "look/SmoothRoundedRect.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace brivane
{
// One blurred knob shadow of the front panel, kept by the look and feel for the panel painting.
struct ShadowEntry
{
    juce::int32 size = 0;
    float fractionX = 0.0f;
    float fractionY = 0.0f;
    juce::Image mask;
    float maskScale = 0.0f;
    juce::Image scaledMask;
};

// The editor's look and feel: every control drawn from the built-in theme with the embedded
// typefaces. While at least one lives it is also the process's default look and feel, since
// JUCE resolves every font's typeface through the default one only.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    class FocusTracker;

    LookAndFeel();
    ~LookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent(juce::Component& component) override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& layout) override;
    juce::Array<int> getWidthsForTextButtons(juce::AlertWindow& window,
                                             const juce::Array<juce::TextButton*>& buttons) override;
    int getAlertWindowButtonHeight() override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                            const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;

    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;

    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    void drawStretchableLayoutResizerBar(juce::Graphics& g, int width, int height, bool isVerticalBar,
                                         bool isMouseOver, bool isMouseDragging) override;

    float getCallOutBoxCornerSize(const juce::CallOutBox& box) override;

    std::shared_ptr<face::Embedded> fonts;
    const Theme* currentTheme = nullptr;
    juce::Colour accentOnControl;
    juce::Colour textOnAccent;
    std::unique_ptr<FocusTracker> focusTracker;
    std::vector<ShadowEntry> shadowCache;

private:
    void becomeDefault();
    void resignDefault();

    JUCE_DECLARE_NON_COPYABLE(LookAndFeel)
};

// The theme the component draws with: its look and feel's when that is ours, else the built-in one.
const Theme* themeFor(const juce::Component& component);

// WCAG 2 relative luminance of the colour (alpha ignored) and the contrast ratio of two colours.
float relativeLuminance(juce::Colour colour);
float contrastRatio(juce::Colour a, juce::Colour b);

// The theme accent lightened until it reads on the control colour, and the text colour for it.
juce::Colour accentOnControlFor(const Theme& theme);
juce::Colour textOnAccentFor(const Theme& theme, juce::Colour accentOnControl);

// Form controls (alert-window buttons, marked combo boxes) use the 14-unit form font.
bool isFormControl(const juce::Component& component);
void markFormControl(juce::Component& component);

// The colour c moved by delta in OKLab lightness, alpha kept.
juce::Colour shade(juce::Colour c, float delta);

// The colour with its alpha byte scaled, rounded with ties to even.
juce::Colour withAlphaScaled(juce::Colour colour, double factor);

// 0xFE marks a background as "not opaque" for JUCE's window decisions, yet it is painted solid.
juce::Colour opaqueWhenNearlyOpaque(juce::Colour colour);
} // namespace brivane
