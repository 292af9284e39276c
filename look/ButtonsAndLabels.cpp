#include "look/LookAndFeel.h"

namespace brivane
{
void LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                       const juce::Colour& backgroundColour,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonBackground(g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                               shouldDrawButtonAsDown);
}

juce::Font LookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    return juce::LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
}

void LookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonText(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    juce::LookAndFeel_V4::drawLabel(g, label);
}
} // namespace brivane
