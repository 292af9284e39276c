#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace brivane
{
// One stop of a meter colour ramp; a stop given with one colour has below == above.
struct MeterStop
{
    double db = 0.0;
    juce::Colour below;
    juce::Colour above;
};

struct NamedColour
{
    juce::String name;
    juce::Colour colour;
};

// The editor's colours and bevel strengths, made from JSON text by parseTheme and never
// changed afterwards.
class Theme
{
public:
    ~Theme();

    juce::String id;
    juce::String name;

    juce::Colour window;
    juce::Colour arrange;
    juce::Colour sectionHeader;
    juce::Colour control;
    juce::Colour controlHover;
    juce::Colour border;
    juce::Colour edge;
    juce::Colour subtleBorder;
    juce::Colour well;
    juce::Colour text;
    juce::Colour textBright;
    juce::Colour textDim;
    juce::Colour panelText;
    juce::Colour textDisabled;
    juce::Colour inputText;
    juce::Colour statusText;
    juce::Colour accent;
    juce::Colour accentHover;
    juce::Colour focus;
    juce::Colour selection;
    juce::Colour hover;
    juce::Colour meterHigh;
    juce::Colour mute;
    juce::Colour solo;
    juce::Colour record;
    juce::Colour recordPrint;
    juce::Colour monitor;
    juce::Colour transportPlay;
    juce::Colour stripPlate;
    juce::Colour stripControl;
    juce::Colour faderGroove;
    juce::Colour faderCap;
    juce::Colour masterFaderCap;
    juce::Colour stripPlateSelected;
    juce::Colour stripJoint;
    juce::Colour masterPlate;
    juce::Colour effectPlate;
    juce::Colour channelPanel;
    juce::Colour busPanel;
    juce::Colour vuFace;
    juce::Colour vuInk;
    juce::Colour vuRed;
    juce::Colour vuBezel;
    juce::Colour vuReadout;
    juce::Colour led;
    juce::Colour ledBody;
    juce::Colour ledGlint;
    juce::Colour ledHot;
    juce::Colour eqRed;
    juce::Colour eqGreen;
    juce::Colour eqBlue;
    juce::Colour eqBrown;
    juce::Colour eqGraph;
    juce::Colour eqGrid;
    juce::Colour eqCurve;
    juce::Colour eqSpectrumPre;
    juce::Colour eqSpectrumPost;
    juce::Colour hoverOverlay;
    juce::Colour pressOverlay;
    juce::Colour grooveShadow;
    juce::Colour grooveLight;
    juce::Colour meterCore;
    juce::Colour shadow;
    juce::Colour loudnessBar;
    juce::Colour loudnessOver;
    juce::Colour loudnessTarget;
    juce::Colour scopeCentre;
    juce::Colour scopeMiddle;
    juce::Colour scopeRim;
    juce::Colour pitchCurve;
    juce::Colour pitchTarget;
    juce::Colour unvoicedHatch;
    juce::Colour scaleTone;
    juce::Colour tuneWarning;
    juce::Colour warpShade;
    juce::Colour followLine;
    juce::Colour followWinner;
    juce::Colour followHeld;
    juce::Colour followGhost;
    juce::Colour followLoser;
    juce::Colour followGuide;

    struct Bevel
    {
        float highlight = 0.06f;
        float shadow = 0.07f;
        float shade = 0.02f;
        float capHighlight = 0.12f;
        float cap = 0.05f;
    };
    Bevel bevel;

    std::vector<MeterStop> channel;
    std::vector<MeterStop> master;
    std::vector<NamedColour> trackPalette;
    std::vector<NamedColour> groupPalette;
    int trackPaletteRowLength = 0;

    // The colour keys in the order the JSON text lists them, with their fields.
    struct ColourKey
    {
        const char* key;
        juce::Colour Theme::*field;
    };
    static constexpr int colourCount = 81;
    static const ColourKey colourKeys[colourCount];

private:
    explicit Theme(const juce::String& themeId);
    friend std::unique_ptr<Theme> parseTheme(const juce::String&, const juce::var&, juce::String&);

    JUCE_DECLARE_NON_COPYABLE(Theme)
};

// Makes a theme from parsed JSON; on failure returns null and sets error to the first
// failure's message (error is left alone on success).
std::unique_ptr<Theme> parseTheme(const juce::String& id, const juce::var& json, juce::String& error);

// "#rrggbb" or "#rrggbbaa" (white space around allowed) into 0xAARRGGBB; false leaves out alone.
bool parseHexColour(const juce::String& text, juce::uint32& out);

// The hexadecimal digits of the text read as one number, most significant first, with every
// other character skipped; nothing when there are more than eight. `digits` tells how many
// there were. The colour texts of the theme and of the component properties are read with it.
std::optional<juce::uint32> readHexDigits(const juce::String& text, int& digits);

// Parses the built-in JSON text; the parser's message is dropped.
std::unique_ptr<Theme> loadBuiltInTheme(const juce::String& id);

// The process-wide built-in theme, parsed on first use and kept until the process ends.
const Theme* builtInTheme();

void deleteTheme(std::unique_ptr<Theme>& theme);

extern const char builtInThemeJson[];
} // namespace brivane
