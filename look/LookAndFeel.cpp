/*
 * Sets up the shared look: typefaces, theme colours and the place as JUCE's default look and feel,
 * plus the colour helpers that the drawing code calls. Construction takes the shared font set,
 * fills in the JUCE colour ids from the theme, derives the accent colours and then joins the list
 * of live instances; destruction leaves that list. Two process-wide statics carry the state
 * between instances: a weak reference to the fonts, guarded by a lock, and the handover record,
 * which has no lock and relies on the message thread.
 */
#include "look/LookAndFeel.h"

#include "look/ColourMaths.h"
#include "look/ComponentProperties.h"
#include "look/FocusOutline.h"

#include <algorithm>
#include <cmath>

namespace brivane
{
namespace
{
// The typeface set lives while a look and feel holds it.
struct SharedFonts
{
    juce::SpinLock lock;
    // Weak, so the static does not keep the typefaces alive: they go with the last owner and are
    // built again on the next request.
    std::weak_ptr<face::Embedded> set;
};

SharedFonts& sharedFonts()
{
    static SharedFonts fonts;
    return fonts;
}

std::shared_ptr<face::Embedded> obtainFonts()
{
    auto& shared = sharedFonts();
    // Held while the set is built too, so two threads asking at once cannot each make their own.
    const juce::SpinLock::ScopedLockType lock(shared.lock);

    if (auto live = shared.set.lock())
        return live;

    auto fresh = face::makeEmbedded();
    shared.set = fresh;
    return fresh;
}

// JUCE resolves every font through the default look and feel only, so ours takes that place
// while any instance lives and hands it back when the last one goes. Message thread only.
struct DefaultHandover
{
    // In order of construction; the front is the oldest instance still alive.
    std::vector<LookAndFeel*> live;
    // Weak because the earlier default belongs to someone else and may be deleted before it is
    // handed back.
    juce::WeakReference<juce::LookAndFeel> previous;
};

DefaultHandover& defaultHandover()
{
    static DefaultHandover handover;
    return handover;
}
} // namespace

LookAndFeel::LookAndFeel()
    : fonts(obtainFonts()), currentTheme(builtInTheme()), focusTracker(std::make_unique<FocusTracker>())
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addFocusChangeListener(focusTracker.get());
    desktop.addGlobalMouseListener(focusTracker.get());

    juce::Typeface::clearTypefaceCache();

    const auto& t = *currentTheme;
    // Must come before the setColour calls: installing a scheme makes JUCE reset its standard
    // colour ids, which would overwrite them.
    setColourScheme({t.window, t.control, t.control, t.border, t.text, t.controlHover, t.textBright, t.accent,
                     t.textBright});

    setColour(juce::ResizableWindow::backgroundColourId, t.window);
    setColour(juce::DocumentWindow::textColourId, t.text);
    setColour(juce::TextButton::buttonColourId, t.control);
    setColour(juce::TextButton::buttonOnColourId, t.accent);
    setColour(juce::TextButton::textColourOffId, t.text);
    setColour(juce::TextButton::textColourOnId, t.textBright);
    setColour(juce::ComboBox::backgroundColourId, t.control);
    setColour(juce::ComboBox::outlineColourId, t.edge);
    setColour(juce::ComboBox::textColourId, t.inputText);
    setColour(juce::ComboBox::arrowColourId, t.textDim);
    setColour(juce::ComboBox::focusedOutlineColourId, t.focus);
    setColour(juce::TooltipWindow::backgroundColourId, t.control);
    setColour(juce::TooltipWindow::textColourId, t.text);
    setColour(juce::TooltipWindow::outlineColourId, t.border);
    // Below full alpha so JUCE does not take the menu for opaque; drawn as opaque regardless.
    setColour(juce::PopupMenu::backgroundColourId, t.control.withAlpha((juce::uint8)0xfe));
    setColour(juce::PopupMenu::textColourId, t.textBright);
    setColour(juce::PopupMenu::headerTextColourId, t.textDim);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, t.controlHover);
    setColour(juce::PopupMenu::highlightedTextColourId, t.textBright);

    // The order matters, since the text colour is chosen by its contrast with the adjusted accent.
    accentOnControl = accentOnControlFor(t);
    textOnAccent = textOnAccentFor(t, accentOnControl);

    setColour(juce::TextEditor::backgroundColourId, t.control.withAlpha((juce::uint8)0xfe));
    setColour(juce::TextEditor::textColourId, t.inputText);
    setColour(juce::TextEditor::outlineColourId, t.edge);
    setColour(juce::TextEditor::focusedOutlineColourId, t.focus);
    setColour(juce::TextEditor::highlightColourId, t.hover);
    setColour(juce::ListBox::backgroundColourId, t.arrange);
    setColour(juce::ListBox::outlineColourId, t.border);
    setColour(juce::ListBox::textColourId, t.text);
    setColour(juce::Label::textColourId, t.text);
    setColour(juce::ToggleButton::textColourId, t.text);
    setColour(juce::ToggleButton::tickColourId, t.accent);
    setColour(juce::ToggleButton::tickDisabledColourId, t.textDisabled);
    setColour(juce::ScrollBar::thumbColourId, t.controlHover);
    setColour(juce::TabbedButtonBar::tabOutlineColourId, t.border);
    setColour(juce::TabbedButtonBar::frontOutlineColourId, t.focus);
    setColour(juce::TabbedComponent::backgroundColourId, t.window);
    setColour(juce::TabbedComponent::outlineColourId, t.border);
    setColour(juce::AlertWindow::backgroundColourId, t.control);
    setColour(juce::AlertWindow::textColourId, t.text);
    setColour(juce::AlertWindow::outlineColourId, t.border);

    // Comes after the colours, so this look is complete by the time it can be installed as the
    // default.
    becomeDefault();
}

LookAndFeel::~LookAndFeel()
{
    // Runs before the members are destroyed, so the default is moved elsewhere while the fonts and
    // theme pointer are still valid.
    resignDefault();
}

void LookAndFeel::becomeDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& handover = defaultHandover();

    // Read before this instance is installed, and just for the first one: later on the default may
    // be one of ours, which must not be recorded as the earlier one.
    if (handover.live.empty())
        handover.previous = &juce::LookAndFeel::getDefaultLookAndFeel();

    handover.live.push_back(this);

    // Later instances simply wait in the list. With A and then B alive, A stays the default, and B
    // takes over when A goes.
    if (handover.live.size() == 1)
    {
        juce::LookAndFeel::setDefaultLookAndFeel(this);
        juce::Typeface::clearTypefaceCache();
    }
}

void LookAndFeel::resignDefault()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& handover = defaultHandover();
    auto& live = handover.live;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());

    // Someone else may have taken the default meanwhile; then it stays theirs.
    const bool isDefault = &juce::LookAndFeel::getDefaultLookAndFeel() == this;
    if (!live.empty())
    {
        if (isDefault)
            juce::LookAndFeel::setDefaultLookAndFeel(live.front());
        return;
    }

    // If the earlier default has been deleted the weak reference gives null, on which JUCE falls
    // back to its own built-in look.
    if (isDefault)
        juce::LookAndFeel::setDefaultLookAndFeel(handover.previous.get());
    handover.previous = nullptr;
    // Fonts resolved while one of these was the default would keep the embedded faces.
    juce::Typeface::clearTypefaceCache();
}

// Fonts that name a typeface of their own go to JUCE; the embedded faces answer for the default
// sans-serif name alone. The style is matched by a case-sensitive substring, so "Bold Italic"
// gives the bold face and a style with neither word gives the regular one.
juce::Typeface::Ptr LookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel_V4::getTypefaceForFont(font);

    const auto style = font.getTypefaceStyle();
    if (style.contains("Bold"))
        return fonts->slots[face::Embedded::oxygenBold];
    if (style.contains("Light"))
        return fonts->slots[face::Embedded::oxygenLight];
    return fonts->slots[face::Embedded::oxygenRegular];
}

// The component's look and feel may be inherited from a parent or be the default, so a component
// without its own setting can still find our theme.
const Theme* themeFor(const juce::Component& component)
{
    if (const auto* look = dynamic_cast<const LookAndFeel*>(&component.getLookAndFeel()))
        return look->currentTheme;
    return builtInTheme();
}

// The weights apply to linear light, so the sRGB bytes are converted first. They add up to 1,
// giving 0 for black and 1 for white.
float relativeLuminance(juce::Colour colour)
{
    const auto linear = [](juce::uint8 byte) { return srgbToLinear((float)byte / 255.0f); };
    return 0.2126f * linear(colour.getRed()) + 0.7152f * linear(colour.getGreen()) +
           0.0722f * linear(colour.getBlue());
}

// The order of the arguments does not matter. Equal colours give 1, and black with white gives
// 1.05 / 0.05 = 21.
float contrastRatio(juce::Colour a, juce::Colour b)
{
    const auto ya = relativeLuminance(a);
    const auto yb = relativeLuminance(b);
    return (std::max(ya, yb) + 0.05f) / (std::min(ya, yb) + 0.05f);
}

// An accent that already has a contrast of 3 with the control colour comes back unchanged.
// Otherwise lightness rises by 0.01 a step, up to 0.5 in all, and the colour of step 50 is
// returned without a further test.
juce::Colour accentOnControlFor(const Theme& theme)
{
    const auto accent = theme.accent;
    const auto lab = toOklab(accent.getARGB());
    const auto alpha = (float)accent.getAlpha() / 255.0f;

    auto colour = accent;
    for (int step = 1; step <= 50; ++step)
    {
        if (contrastRatio(colour, theme.control) >= 3.0f)
            break;
        // Computed from the original lightness, not the previous step, so rounding to bytes does
        // not build up.
        colour = oklabToColour(lab.L + 0.01f * (float)step, lab.a, lab.b, alpha);
    }
    return colour;
}

// On a tie the bright text colour wins.
juce::Colour textOnAccentFor(const Theme& theme, juce::Colour accentOnControl)
{
    return contrastRatio(theme.window, accentOnControl) > contrastRatio(theme.textBright, accentOnControl)
               ? theme.window
               : theme.textBright;
}

bool isFormControl(const juce::Component& component)
{
    return propertyAsBool(component.getProperties(), "formControl");
}

void markFormControl(juce::Component& component)
{
    component.getProperties().set("formControl", true);
}

juce::Colour shade(juce::Colour c, float delta)
{
    const auto lab = toOklab(c.getARGB());
    return oklabToColour(lab.L + delta, lab.a, lab.b, (float)c.getAlpha() / 255.0f);
}

// For example, 255 scaled by 0.4 gives 102, and 5 scaled by 0.5 is 2.5, which rounds to 2. The
// limit keeps a factor above 1 or below 0 from leaving the byte's range in the cast.
juce::Colour withAlphaScaled(juce::Colour colour, double factor)
{
    const auto alpha = std::nearbyint(colour.getAlpha() * factor);
    return colour.withAlpha(static_cast<juce::uint8>(juce::jlimit(0.0, 255.0, alpha)));
}

// Changes exactly 0xfe; other translucent colours keep their alpha.
juce::Colour opaqueWhenNearlyOpaque(juce::Colour colour)
{
    return colour.getAlpha() == 0xfe ? colour.withAlpha((juce::uint8)0xff) : colour;
}
} // namespace brivane
