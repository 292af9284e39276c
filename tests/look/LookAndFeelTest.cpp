/*
 * Checks that the look and feel hands JUCE the theme's colours, that accent and text colours are
 * picked by contrast, and that fonts, focus listener and default registration live no longer than
 * they should. Expected colours come from the theme object itself, while contrast is recomputed
 * here in double precision so that the code under test is not its own judge. The lifetime tests
 * work on process-wide state, namely the JUCE default look and feel, the Desktop listeners and the
 * shared typeface set. They therefore depend on scopes closing in order and on the default being
 * put back at the end.
 */
#include "look/LookAndFeel.h"
#include "look/ColourMaths.h"
#include "look/FocusOutline.h"
#include "look/MessagePump.h"
#include "look/RealWindow.h"

#include <gtest/gtest.h>

namespace
{
using brivane::face::Embedded;

// Swaps only the top byte of the ARGB word and keeps the three colour bytes: 0xff123456 with alpha
// 0xfe becomes 0xfe123456.
juce::Colour withAlpha(juce::Colour c, juce::uint8 alpha)
{
    // The cast comes before the shift because a uint8 would be promoted to a signed int, which
    // cannot hold 0xfe << 24.
    return juce::Colour((c.getARGB() & 0x00ffffffu) | ((juce::uint32)alpha << 24));
}

// WCAG 2 luminance in double precision from the published formula, as an independent check.
double luminance(juce::Colour c)
{
    // Undoes the sRGB curve for one channel. Byte 10 gives 0.0392 and takes the division, about
    // 0.00304; byte 11 gives 0.0431 and takes the power.
    const auto lin = [](int byte)
    {
        const double v = byte / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.getRed()) + 0.7152 * lin(c.getGreen()) + 0.0722 * lin(c.getBlue());
}

// The lighter colour always goes on top, so argument order does not matter and the result is at
// least 1. The 0.05 terms keep black from dividing by zero: white on black is 1.05 / 0.05 = 21.
double contrast(juce::Colour a, juce::Colour b)
{
    const auto ya = luminance(a), yb = luminance(b);
    return (std::max(ya, yb) + 0.05) / (std::min(ya, yb) + 0.05);
}
} // namespace

TEST(LookAndFeelColours, ColourIdsReadBackFromTheTheme)
{
    brivane::LookAndFeel look;
    const auto& t = *brivane::builtInTheme();
    // Compares addresses, not contents: the look must point at the very object that the expected
    // values below are read from.
    EXPECT_EQ(look.currentTheme, &t);

    const struct
    {
        int id;
        juce::Colour expected;
    } cases[] = {
        {juce::ResizableWindow::backgroundColourId, t.window},
        {juce::DocumentWindow::textColourId, t.text},
        {juce::TextButton::buttonColourId, t.control},
        {juce::TextButton::buttonOnColourId, t.accent},
        {juce::TextButton::textColourOffId, t.text},
        {juce::TextButton::textColourOnId, t.textBright},
        {juce::ComboBox::backgroundColourId, t.control},
        {juce::ComboBox::outlineColourId, t.edge},
        {juce::ComboBox::textColourId, t.inputText},
        {juce::ComboBox::arrowColourId, t.textDim},
        {juce::ComboBox::focusedOutlineColourId, t.focus},
        {juce::TooltipWindow::backgroundColourId, t.control},
        {juce::TooltipWindow::textColourId, t.text},
        {juce::TooltipWindow::outlineColourId, t.border},
        {juce::PopupMenu::backgroundColourId, withAlpha(t.control, 0xfe)},
        {juce::PopupMenu::textColourId, t.textBright},
        {juce::PopupMenu::headerTextColourId, t.textDim},
        {juce::PopupMenu::highlightedBackgroundColourId, t.controlHover},
        {juce::PopupMenu::highlightedTextColourId, t.textBright},
        {juce::TextEditor::backgroundColourId, withAlpha(t.control, 0xfe)},
        {juce::TextEditor::textColourId, t.inputText},
        {juce::TextEditor::outlineColourId, t.edge},
        {juce::TextEditor::focusedOutlineColourId, t.focus},
        {juce::TextEditor::highlightColourId, t.hover},
        {juce::ListBox::backgroundColourId, t.arrange},
        {juce::ListBox::outlineColourId, t.border},
        {juce::ListBox::textColourId, t.text},
        {juce::Label::textColourId, t.text},
        {juce::ToggleButton::textColourId, t.text},
        {juce::ToggleButton::tickColourId, t.accent},
        {juce::ToggleButton::tickDisabledColourId, t.textDisabled},
        {juce::ScrollBar::thumbColourId, t.controlHover},
        {juce::TabbedButtonBar::tabOutlineColourId, t.border},
        {juce::TabbedButtonBar::frontOutlineColourId, t.focus},
        {juce::TabbedComponent::backgroundColourId, t.window},
        {juce::TabbedComponent::outlineColourId, t.border},
        {juce::AlertWindow::backgroundColourId, t.control},
        {juce::AlertWindow::textColourId, t.text},
        {juce::AlertWindow::outlineColourId, t.border},
    };
    // Stops the build when a row is added or dropped without updating the count, so a colour id
    // cannot leave the table unnoticed.
    static_assert(std::size(cases) == 39);

    for (const auto& c : cases)
        EXPECT_EQ(look.findColour(c.id).getARGB(), c.expected.getARGB()) << std::hex << c.id;

    // The two backgrounds must not read as opaque to JUCE.
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId).getAlpha(), 0xfe);
    EXPECT_EQ(look.findColour(juce::TextEditor::backgroundColourId).getAlpha(), 0xfe);

    // JUCE's scheme colours, in its own order.
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // JUCE keeps the scheme apart from the colour ids, so the findColour checks above say nothing
    // about it and it needs its own table.
    auto& scheme = look.getCurrentColourScheme();
    const std::pair<UI, juce::Colour> schemeCases[] = {
        {UI::windowBackground, t.window},    {UI::widgetBackground, t.control},
        {UI::menuBackground, t.control},     {UI::outline, t.border},
        {UI::defaultText, t.text},           {UI::defaultFill, t.controlHover},
        {UI::highlightedText, t.textBright}, {UI::highlightedFill, t.accent},
        {UI::menuText, t.textBright},
    };
    for (const auto& [which, colour] : schemeCases)
        EXPECT_EQ(scheme.getUIColour(which), colour) << (int)which;
}

TEST(LookAndFeelColours, ContrastFunctionsFollowTheWcagFormula)
{
    EXPECT_FLOAT_EQ(brivane::relativeLuminance(juce::Colours::white), 1.0f);
    EXPECT_FLOAT_EQ(brivane::relativeLuminance(juce::Colours::black), 0.0f);
    EXPECT_FLOAT_EQ(brivane::contrastRatio(juce::Colours::white, juce::Colours::black), 21.0f);
    EXPECT_FLOAT_EQ(brivane::contrastRatio(juce::Colours::black, juce::Colours::white), 21.0f);

    // Alpha plays no part; the ratio is never below 1.
    const juce::Colour grey(0x00777777);
    // The two greys differ only in alpha, 0x00 against 0xff, so a ratio of exactly 1 shows that
    // alpha was ignored.
    EXPECT_FLOAT_EQ(brivane::contrastRatio(grey, juce::Colour(0xff777777)), 1.0f);

    // Both sides of the linear-segment threshold (byte 10 is below 0.04045, 11 above).
    for (const auto c : {juce::Colour(0xff0a0a0a), juce::Colour(0xff0b0b0b), juce::Colour(0xff3366cc),
                         juce::Colour(0xffff8800)})
        EXPECT_NEAR(brivane::relativeLuminance(c), luminance(c), 1e-6) << c.toString();
}

TEST(LookAndFeelColours, AccentIsRaisedInSevenStepsForTheBuiltInTheme)
{
    brivane::LookAndFeel look;
    const auto& t = *brivane::builtInTheme();

    // Pins the starting point. Changing the built-in accent or control colour moves this ratio
    // and, with it, the number of raises expected below.
    EXPECT_NEAR(contrast(t.accent, t.control), 2.29, 0.01);

    const auto lab = brivane::toOklab(t.accent.getARGB());
    const auto alpha = (float)t.accent.getAlpha() / 255.0f;
    // Each step starts from the original lightness, not from the previous colour, so rounding to
    // bytes does not build up. Step 7 adds 0.07 to L and leaves a, b and alpha alone.
    const auto raised = [&](int step)
    { return brivane::oklabToColour(lab.L + 0.01f * (float)step, lab.a, lab.b, alpha); };

    // Six raises fall short, the seventh passes, and that is the colour kept.
    EXPECT_LT(contrast(raised(6), t.control), 3.0);
    EXPECT_GE(contrast(raised(7), t.control), 3.0);
    EXPECT_EQ(look.accentOnControl, raised(7));

    // The dark window colour reads better on it than the bright text.
    EXPECT_GT(contrast(t.window, look.accentOnControl), contrast(t.textBright, look.accentOnControl));
    // textOnAccent is judged against the raised accent, not the theme's own, so it has to be
    // worked out after accentOnControl.
    EXPECT_EQ(look.textOnAccent, t.window);
}

TEST(LookAndFeelColours, AccentEdgeCases)
{
    // Builds a theme from the built-in JSON with a few colours replaced. The JSON is parsed afresh
    // on each call, so one case's overrides do not reach the next.
    const auto parsed = [&](std::initializer_list<std::pair<const char*, const char*>> colours)
    {
        // json["colors"] returns a var that refers to the same DynamicObject, so setting a
        // property on it changes this document and not a copy.
        auto json = juce::JSON::parse(juce::String(brivane::builtInThemeJson));
        for (const auto& [key, value] : colours)
            json["colors"].getDynamicObject()->setProperty(key, value);
        juce::String error;
        auto theme = brivane::parseTheme("test", json, error);
        EXPECT_NE(theme, nullptr) << error;
        return theme;
    };

    // Already 3:1 or more: unchanged.
    const auto bright = parsed({{"accent", "#ffe080"}});
    // Guards the premise: below 3:1 the accent would be raised, and the comparison that follows
    // would fail for the wrong reason.
    ASSERT_GE(contrast(bright->accent, bright->control), 3.0);
    EXPECT_EQ(brivane::accentOnControlFor(*bright), bright->accent);

    // On a white control no lighter accent ever reaches 3:1: the fiftieth raise stands.
    const auto pale = parsed({{"accent", "#d0d0e0"}, {"control", "#ffffff"}});
    const auto lab = brivane::toOklab(pale->accent.getARGB());
    const auto alpha = (float)pale->accent.getAlpha() / 255.0f;
    // Fifty raises of 0.01 make the 0.5 added here. Against white, a lighter accent only lowers
    // the ratio, so the search has to end on its step limit.
    EXPECT_EQ(brivane::accentOnControlFor(*pale), brivane::oklabToColour(lab.L + 0.5f, lab.a, lab.b, alpha));

    // A translucent accent keeps its alpha through the raises.
    const auto glassy = parsed({{"accent", "#6040a080"}});
    // The eight-digit form carries alpha in its last two digits, hence 0x80.
    EXPECT_EQ(brivane::accentOnControlFor(*glassy).getAlpha(), 0x80);

    // The text colour that contrasts more; a tie goes to the bright text.
    const auto tie = parsed({{"window", "#ffffff"}, {"textBright", "#ffffff"}});
    EXPECT_EQ(brivane::textOnAccentFor(*tie, juce::Colour(0xff000000)), tie->textBright);
    // Here the window is the light colour and textBright the dark one, so the choice must follow
    // measured contrast: the dark accent takes the window colour, the light accent takes
    // textBright.
    const auto light = parsed({{"window", "#f0f0f0"}, {"textBright", "#000000"}});
    EXPECT_EQ(brivane::textOnAccentFor(*light, juce::Colour(0xff102030)), light->window);
    EXPECT_EQ(brivane::textOnAccentFor(*light, juce::Colour(0xffe0e0f0)), light->textBright);
}

// The rows fix the matching rules: Bold wins over Light in either order, Light is found inside a
// longer style name, case matters ("bold" gives Regular), and an empty or unknown style falls back
// to Regular.
TEST(LookAndFeelFonts, DefaultSansResolvesToOxygenByStyleName)
{
    brivane::LookAndFeel look;
    const auto& slots = look.fonts->slots;

    const struct
    {
        const char* style;
        Embedded::Slot slot;
    } cases[] = {
        {"Bold", Embedded::oxygenBold},         {"Light", Embedded::oxygenLight},
        {"Regular", Embedded::oxygenRegular},   {"", Embedded::oxygenRegular},
        {"Bold Light", Embedded::oxygenBold},   {"Light Bold", Embedded::oxygenBold},
        {"Extra Light", Embedded::oxygenLight}, {"bold", Embedded::oxygenRegular},
        {"Italic", Embedded::oxygenRegular},
    };
    for (const auto& c : cases)
    {
        // This name is JUCE's placeholder for the default sans family, not a real font name, and
        // it is what sends the request to the embedded faces.
        const juce::Font font(juce::FontOptions(juce::Font::getDefaultSansSerifFontName(), c.style, 14.0f));
        EXPECT_EQ(look.getTypefaceForFont(font), slots[c.slot]) << c.style;
    }

    // Another family goes through JUCE's own resolution, never to an embedded slot.
    const juce::Font named(juce::FontOptions("DejaVu Serif", "Bold", 14.0f));
    // Which face comes back depends on the fonts installed, so the test only rules out the
    // embedded ones.
    const auto resolved = look.getTypefaceForFont(named);
    for (const auto& slot : slots)
        EXPECT_NE(resolved, slot);
}

TEST(LookAndFeelLifetime, LookAndFeelsShareOneTypefaceSetWhileAnyLives)
{
    // A weak pointer watches the set without owning it; a shared one would keep it alive and
    // expired() could never become true.
    std::weak_ptr<Embedded> first;
    {
        auto a = std::make_unique<brivane::LookAndFeel>();
        auto b = std::make_unique<brivane::LookAndFeel>();
        ASSERT_NE(a->fonts, nullptr);
        EXPECT_EQ(a->fonts, b->fonts);
        first = a->fonts;

        // Closing the first editor leaves the second's set alive.
        a.reset();
        EXPECT_FALSE(first.expired());
        EXPECT_EQ(b->fonts, first.lock());
    }
    // Leaving the scope destroyed b, the last owner, so the set must be gone and not held by some
    // static.
    EXPECT_TRUE(first.expired());

    brivane::LookAndFeel fresh;
    ASSERT_NE(fresh.fonts, nullptr);
    EXPECT_NE(fresh.fonts->slots[Embedded::oxygenRegular], nullptr);
    // The weak pointer stays tied to the first set, so it remains expired even though a new set
    // now exists. The new look loaded its own.
    EXPECT_TRUE(first.expired());
}

TEST(LookAndFeelLifetime, DesktopKeepsNoListenerOfADestroyedTracker)
{
    auto& desktop = juce::Desktop::getInstance();
    struct Counting : juce::FocusChangeListener
    {
        void globalFocusChanged(juce::Component*) override { ++calls; }
        int calls = 0;
    } counting;

    {
        // The look must be created and destroyed before the focus change below, so that a listener
        // left behind by its tracker would be called.
        brivane::LookAndFeel look;
        ASSERT_NE(look.focusTracker, nullptr);
    }

    // A focus callback after the look and feel is gone must reach only live listeners (the
    // sanitizer build reports a call into the freed tracker); the counter shows it was sent.
    if (!brivane::testing::canOpenWindows())
        GTEST_SKIP() << "needs a display";

    juce::Component window;
    // Without this flag, and without being visible on the desktop, the component could not take
    // the focus and no callback would be sent.
    window.setWantsKeyboardFocus(true);
    window.setBounds(0, 0, 40, 40);
    window.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    window.setVisible(true);
    desktop.addFocusChangeListener(&counting);
    window.grabKeyboardFocus();
    // Desktop delivers focus changes asynchronously, so messages have to run before the counter is
    // removed.
    brivane::testing::pumpMessages();
    desktop.removeFocusChangeListener(&counting);
    // At least one, not exactly one, since the window system may move the focus more than once.
    EXPECT_GE(counting.calls, 1);
}

TEST(LookAndFeelLifetime, BecomesTheDefaultAndHandsItBack)
{
    // Kept by reference because the checks compare identity: the same object has to come back, not
    // an equal one.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        auto a = std::make_unique<brivane::LookAndFeel>();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), a.get());
        auto b = std::make_unique<brivane::LookAndFeel>();
        // A second instance does not displace the first; it only takes over when the first is
        // destroyed.
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), a.get());

        // The default never dangles while another instance lives.
        a.reset();
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), b.get());
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &before);

    // A host's own default comes back too.
    juce::LookAndFeel_V4 hostDefault;
    juce::LookAndFeel::setDefaultLookAndFeel(&hostDefault);
    {
        brivane::LookAndFeel look;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &hostDefault);

    // A default the host sets meanwhile stays the host's, and its fonts are its own again.
    const auto sansFace = [] { return juce::Font(juce::FontOptions(12.0f)).getTypefacePtr(); };
    const auto hostFace = sansFace();
    juce::LookAndFeel_V4 later;
    {
        brivane::LookAndFeel look;
        EXPECT_NE(sansFace(), hostFace);
        // The default changes while look is still alive, so its destructor runs when it is no
        // longer the default and must leave later in place.
        juce::LookAndFeel::setDefaultLookAndFeel(&later);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &later);
    // Compares names, not pointers, as the same face may have been loaded again as a new object.
    EXPECT_EQ(sansFace()->getName(), hostFace->getName());
    {
        brivane::LookAndFeel look;
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &look);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &later);
    // hostDefault and later are locals, so JUCE goes back to its built-in default before they are
    // destroyed and other tests run.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
