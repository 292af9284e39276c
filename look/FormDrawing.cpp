#include "look/FocusOutline.h"
#include "look/LookAndFeel.h"
#include "look/PixelSnapping.h"

namespace brivane
{
juce::AlertWindow* LookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                  const juce::String& button1, const juce::String& button2,
                                                  const juce::String& button3,
                                                  juce::MessageBoxIconType iconType, int numButtons,
                                                  juce::Component* associatedComponent)
{
    auto* alert = new juce::AlertWindow(title, message, iconType, associatedComponent);

    const juce::String texts[] = {button1, button2, button3};
    const int count = juce::jlimit(0, 3, numButtons);

    for (int i = 1; i <= count; ++i)
    {
        const int returnValue = i == count ? 0 : i;
        const bool isDefault = count == 1 || returnValue == 1;
        const bool isCancel = returnValue == 0;

        alert->addButton(texts[i - 1], returnValue,
                         isDefault ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(),
                         isCancel ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());

        auto* button = alert->getButton(alert->getNumButtons() - 1);
        button->setExplicitFocusOrder(isDefault ? 1 : 2);
        if (isCancel)
            button->addShortcut(juce::KeyPress('.', juce::ModifierKeys::commandModifier, 0));
        button->addKeyListener(isDefault ? &FocusedButtonKeys::lettingReturnThrough()
                                         : &FocusedButtonKeys::swallowingReturn());
    }

    return alert;
}

void LookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                               const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto local = alert.getLocalBounds();

    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(local.toFloat(), 8.0f, 2.0f);

    const auto bounds = local.reduced(1);
    g.reduceClipRegion(bounds);

    const auto inset =
        (float)juce::jmin(bounds.getX() - local.getX(), bounds.getY() - local.getY(),
                          local.getRight() - bounds.getRight(), local.getBottom() - bounds.getBottom());
    const auto radius = insetCornerRadius(8.0f, inset);
    const juce::Point<float> position{(float)bounds.getX(), (float)bounds.getY()};
    const juce::Point<float> size{(float)bounds.getWidth(), (float)bounds.getHeight()};
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillPath(makeSmoothRoundedRect(position, size, radius, cornerSmoothing(size, radius)));

    auto iconSize = juce::jmin(bounds.getHeight(), 110) + 20;
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin(iconSize, textArea.getHeight() + 50);

    const auto type = alert.getAlertType();
    const bool hasIcon = type != juce::MessageBoxIconType::NoIcon;

    if (hasIcon)
    {
        const juce::Rectangle<int> iconRect(iconSize / -10, iconSize / -10, iconSize, iconSize);
        const auto r = iconRect.toFloat();

        juce::Path icon;
        juce::String character;
        juce::Colour colour;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle(r.getX() + (float)iconSize * 0.5f, r.getY(), r.getRight(), r.getBottom(),
                             r.getX(), r.getBottom());
            icon = icon.createPathWithRoundedCorners(5.0f);
            character = "!";
            colour = currentTheme->meterHigh.withAlpha((juce::uint8)0x66);
        }
        else
        {
            icon.addEllipse(r);
            character = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
            colour = currentTheme->controlHover;
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(withDefaultMetrics(juce::FontOptions((float)iconSize * 0.9f, juce::Font::bold)),
                             character, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                             juce::Justification::centred, 1);
        glyphs.createPath(icon);

        // Even-odd, so the character is cut out of the shape.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, juce::Rectangle<float>(hasIcon ? 81.0f : 1.0f, 30.0f, (float)bounds.getWidth(),
                                              (float)(bounds.getHeight() - 48)));
}

juce::Array<int> LookAndFeel::getWidthsForTextButtons(juce::AlertWindow& alert,
                                                      const juce::Array<juce::TextButton*>& buttons)
{
    for (auto* button : buttons)
        markFormControl(*button);
    return juce::LookAndFeel_V4::getWidthsForTextButtons(alert, buttons);
}

int LookAndFeel::getAlertWindowButtonHeight()
{
    return 28;
}

void LookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour(opaqueWhenNearlyOpaque(editor.findColour(juce::TextEditor::backgroundColourId)));
    g.fillRoundedRectangle(snappedLocalBounds(editor, width, height), editor.isOpaque() ? 0.0f : 4.0f);
}

void LookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;

    const bool focusedForInput = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    g.setColour(editor.findColour(focusedForInput ? juce::TextEditor::focusedOutlineColourId
                                                  : juce::TextEditor::outlineColourId));

    const auto snapped = snappedLocalBounds(editor, width, height);
    const juce::Rectangle<float> outline{snapped.getX() + 0.5f, snapped.getY() + 0.5f,
                                         juce::jmax(snapped.getWidth() - 1.0f, 0.0f),
                                         juce::jmax(snapped.getHeight() - 1.0f, 0.0f)};
    g.drawRoundedRectangle(outline, editor.isOpaque() ? 0.0f : 4.0f, 1.0f);
}

void LookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 8.0f);

    // JUCE's own tooltip layout: centred, wrapped by character, lines balanced within 400 units.
    juce::AttributedString string;
    string.setWordWrap(juce::AttributedString::WordWrap::byChar);
    string.setJustification(juce::Justification::centred);
    string.append(
        text, juce::FontOptions(13.0f, juce::Font::bold).withMetricsKind(juce::TypefaceMetricsKind::legacy),
        findColour(juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(string, 400.0f);
    layout.draw(g, {0.0f, 0.0f, (float)width, (float)height});
}

float LookAndFeel::getCallOutBoxCornerSize(const juce::CallOutBox&)
{
    return 8.0f;
}
} // namespace brivane
