#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace brivane
{
namespace testing
{
struct PaintingInternals;
}

// One mark of a needle meter's scale.
struct ScaleMark
{
    float position = 0.0f; // linear amplitude, 1 = full scale (+3 on the dB scale)
    juce::String text;     // empty for an unlabelled mark
    bool red = false;      // lies in the red zone above 0
    float angleDegrees = 0.0f;
};

// The lower part of the needle.
inline const juce::Colour needleBaseColour{0xffc9cfd5};

// The front panel's VU scale: -20 to +3, the six unlabelled marks between, sorted by position.
std::vector<ScaleMark> makeVuScale();

// The outline of the dial window of a meter W by H: vertical sides, flat bottom, arched top.
juce::Path makeWindowPath(float W, float H);

// The soft shadow the panel draws under a meter with these bounds, before the meter paints.
void drawMeterShadow(juce::Graphics& g, juce::Rectangle<float> bounds);

// One line of text laid out with its measured box (from glyph `first` on) centred on `centre`.
juce::GlyphArrangement centredLine(const juce::Font& font, const juce::String& text,
                                   juce::Point<float> centre, int first = 0);

// Such a line drawn turned by angle (radians, clockwise from up) about its centre.
void drawCentredRotatedText(juce::Graphics& g, const juce::Font& font, const juce::String& text,
                            juce::Point<float> centre, float angle, int first = 0);

// A radial gradient from inner at the centre to outer at the radius.
juce::ColourGradient radialGradient(juce::Point<float> centre, float radius, juce::Colour inner,
                                    juce::Colour outer);

// A skeuomorphic VU meter drawn as vector graphics. The face (everything that never moves) is
// rendered once at the display's physical pixel size; each repaint blits it and draws the
// needle, the housing and the zero screw on top.
class DialMeter : public juce::Component
{
public:
    DialMeter(std::vector<ScaleMark> sortedScale, juce::String captionText);
    ~DialMeter() override;

    void setNeedlePosition(float position);
    void setGlow(juce::Colour colour, bool atTop);

    void paint(juce::Graphics& g) override;

    // Needle angle in radians for a position, interpolated along the scale (extrapolated past
    // its ends; straight up without a scale).
    float angleForPosition(float position) const;

    // Everything that does not move, into area (0, 0, W, H).
    void paintFace(juce::Graphics& g, juce::Rectangle<float> area) const;

    float getNeedlePosition() const noexcept { return needlePositions.front(); }

    const std::vector<ScaleMark> scale;
    const juce::String caption;
    const juce::Colour bodyTopColour{0xff1c1b1a};
    const juce::Colour rimLightColour{0xff3a332a};
    const juce::Colour rimDarkColour{0xff232120};
    const juce::Colour bodyBottomColour{0xff141413};
    const juce::Colour faceCentreColour{0xffcfb98f};
    const juce::Colour faceEdgeColour{0xffc4ae83};
    const juce::Colour scaleColour{0xff1d1b19};
    const juce::Colour captionColour{0xff1d1b19};
    const juce::Colour redZoneColour{0xff8f091c};
    const juce::Colour needleColour{0xff101214};

private:
    // Tests and benchmarks see the face cache at work through it and the count of its renders.
    friend struct testing::PaintingInternals;

    // The part of the meter that the needle at this position covers.
    juce::Rectangle<int> needleArea(float position) const;

    juce::Colour glowColour{0xffffc550};
    bool glowAtTop = false;
    // Only entry 0 has a setter; every entry is drawn, later ones over earlier ones.
    std::vector<float> needlePositions{0.0f};
    juce::Image faceCache;
    int faceRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DialMeter)
};
} // namespace brivane
