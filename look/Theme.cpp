/*
 * Turns theme JSON into a Theme and rejects input that lacks required parts. parseTheme reads the
 * fixed colours through a table of keys and member pointers, then the palettes, bevel, meter ramps
 * and row length; readPalette and readRamp handle the lists, and colour texts go through
 * parseHexColour. The first failure sets an error text and returns null, so a half-filled theme
 * does not reach the caller. builtInTheme runs the same path once on the built-in JSON and keeps
 * the result.
 */
#include "look/Theme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivane
{
// parseTheme requires each key listed here, so a new entry makes every theme without it fail to
// load; when several are missing, the earliest is reported. The list has to match colourCount,
// because a larger count would leave null keys at the end.
const Theme::ColourKey Theme::colourKeys[Theme::colourCount] = {
    {"window", &Theme::window},
    {"arrange", &Theme::arrange},
    {"sectionHeader", &Theme::sectionHeader},
    {"control", &Theme::control},
    {"controlHover", &Theme::controlHover},
    {"border", &Theme::border},
    {"edge", &Theme::edge},
    {"subtleBorder", &Theme::subtleBorder},
    {"well", &Theme::well},
    {"text", &Theme::text},
    {"textBright", &Theme::textBright},
    {"textDim", &Theme::textDim},
    {"panelText", &Theme::panelText},
    {"textDisabled", &Theme::textDisabled},
    {"inputText", &Theme::inputText},
    {"statusText", &Theme::statusText},
    {"accent", &Theme::accent},
    {"accentHover", &Theme::accentHover},
    {"focus", &Theme::focus},
    {"selection", &Theme::selection},
    {"hover", &Theme::hover},
    {"meterHigh", &Theme::meterHigh},
    {"mute", &Theme::mute},
    {"solo", &Theme::solo},
    {"transportPlay", &Theme::transportPlay},
    {"record", &Theme::record},
    {"recordPrint", &Theme::recordPrint},
    {"monitor", &Theme::monitor},
    {"stripPlate", &Theme::stripPlate},
    {"stripControl", &Theme::stripControl},
    {"faderGroove", &Theme::faderGroove},
    {"faderCap", &Theme::faderCap},
    {"masterFaderCap", &Theme::masterFaderCap},
    {"stripPlateSelected", &Theme::stripPlateSelected},
    {"stripJoint", &Theme::stripJoint},
    {"masterPlate", &Theme::masterPlate},
    {"effectPlate", &Theme::effectPlate},
    {"channelPanel", &Theme::channelPanel},
    {"busPanel", &Theme::busPanel},
    {"vuFace", &Theme::vuFace},
    {"vuInk", &Theme::vuInk},
    {"vuRed", &Theme::vuRed},
    {"vuBezel", &Theme::vuBezel},
    {"vuReadout", &Theme::vuReadout},
    {"led", &Theme::led},
    {"ledBody", &Theme::ledBody},
    {"ledGlint", &Theme::ledGlint},
    {"ledHot", &Theme::ledHot},
    {"eqRed", &Theme::eqRed},
    {"eqGreen", &Theme::eqGreen},
    {"eqBlue", &Theme::eqBlue},
    {"eqBrown", &Theme::eqBrown},
    {"eqGraph", &Theme::eqGraph},
    {"eqGrid", &Theme::eqGrid},
    {"eqCurve", &Theme::eqCurve},
    {"eqSpectrumPre", &Theme::eqSpectrumPre},
    {"eqSpectrumPost", &Theme::eqSpectrumPost},
    {"hoverOverlay", &Theme::hoverOverlay},
    {"pressOverlay", &Theme::pressOverlay},
    {"grooveShadow", &Theme::grooveShadow},
    {"grooveLight", &Theme::grooveLight},
    {"meterCore", &Theme::meterCore},
    {"shadow", &Theme::shadow},
    {"loudnessBar", &Theme::loudnessBar},
    {"loudnessOver", &Theme::loudnessOver},
    {"loudnessTarget", &Theme::loudnessTarget},
    {"scopeCentre", &Theme::scopeCentre},
    {"scopeMiddle", &Theme::scopeMiddle},
    {"scopeRim", &Theme::scopeRim},
    {"pitchCurve", &Theme::pitchCurve},
    {"pitchTarget", &Theme::pitchTarget},
    {"unvoicedHatch", &Theme::unvoicedHatch},
    {"scaleTone", &Theme::scaleTone},
    {"tuneWarning", &Theme::tuneWarning},
    {"warpShade", &Theme::warpShade},
    {"followLine", &Theme::followLine},
    {"followWinner", &Theme::followWinner},
    {"followHeld", &Theme::followHeld},
    {"followGhost", &Theme::followGhost},
    {"followLoser", &Theme::followLoser},
    {"followGuide", &Theme::followGuide},
};

Theme::Theme(const juce::String& themeId) : id(themeId) {}

Theme::~Theme() = default;

namespace
{
// JUCE counts arrays as objects too; a theme's objects are the ones with properties.
bool isJsonObject(const juce::var& v)
{
    return v.getDynamicObject() != nullptr;
}

juce::String textOf(const juce::var& object, const char* key, const juce::String& fallback = {})
{
    return object.hasProperty(key) ? object[key].toString() : fallback;
}

bool readPalette(const juce::var& list, std::vector<NamedColour>& palette, const char* listName,
                 const char* defaultName, juce::String& error)
{
    // The caller must have checked that list is an array, since getArray gives null otherwise. On
    // failure the entries read so far stay in palette, and parseTheme then drops the whole theme.
    palette.clear();

    for (const auto& entry : *list.getArray())
    {
        juce::uint32 argb = 0;

        if (!parseHexColour(textOf(entry, "color"), argb))
        {
            error =
                juce::String(listName) + " entry \"" + textOf(entry, "name", "?") + "\" has no valid color";
            return false;
        }

        palette.push_back({textOf(entry, "name", defaultName), juce::Colour(argb)});
    }

    return true;
}

// An absent ramp counts as success and leaves stops as they were, while a present but empty one is
// an error. parseTheme checks afterwards that both ramps ended up filled.
bool readRamp(const juce::var& meters, const char* ramp, std::vector<MeterStop>& stops, juce::String& error)
{
    if (!meters.hasProperty(ramp))
        return true;

    const auto& list = meters[ramp];
    const auto prefix = "meters." + juce::String(ramp) + ": ";

    if (!list.isArray() || list.getArray()->isEmpty())
    {
        error = prefix + "meter needs at least one stop";
        return false;
    }

    stops.clear();

    for (const auto& element : *list.getArray())
    {
        MeterStop stop;

        if (element.hasProperty("db"))
        {
            const auto& db = element["db"];

            if (db.isString())
            {
                // JSON has no infinity, so the text "-inf" stands for it and sorts before the
                // finite levels; other text such as "-6" goes through var's conversion to a
                // number.
                const auto text = db.toString().trim();
                stop.db = text == "-inf" ? -std::numeric_limits<double>::infinity()
                                         : static_cast<double>(juce::var(text));
            }
            else
            {
                stop.db = static_cast<double>(db);
            }
        }

        // "color" serves both halves, and "below" or "above" replaces its own half: color
        // "#00ff00" with above "#ff0000" gives green below and red above.
        const auto colourText = textOf(element, "color");
        juce::uint32 below = 0, above = 0;

        if (!parseHexColour(textOf(element, "below", colourText), below) ||
            !parseHexColour(textOf(element, "above", colourText), above))
        {
            error = prefix + "meter stop at " + textOf(element, "db") +
                    " dB needs \"color\" or \"below\" and \"above\"";
            return false;
        }

        stop.below = juce::Colour(below);
        stop.above = juce::Colour(above);
        stops.push_back(stop);
    }

    std::sort(stops.begin(), stops.end(), [](const MeterStop& x, const MeterStop& y) { return x.db < y.db; });
    return true;
}
} // namespace

std::unique_ptr<Theme> parseTheme(const juce::String& id, const juce::var& json, juce::String& error)
{
    if (!isJsonObject(json))
    {
        error = "not a JSON object";
        return nullptr;
    }

    std::unique_ptr<Theme> theme(new Theme(id));
    theme->name = textOf(json, "name", id);

    const auto& colours = json["colors"];

    // The object test sits inside the loop, so a theme without "colors" gets the same message as
    // one that lacks the first key, "window".
    for (const auto& [key, field] : Theme::colourKeys)
    {
        if (!isJsonObject(colours) || !colours.hasProperty(key))
        {
            error = "missing colour \"" + juce::String(key) + "\"";
            return nullptr;
        }

        juce::uint32 argb = 0;

        if (!parseHexColour(colours[key].toString(), argb))
        {
            error = "colour \"" + juce::String(key) + "\" is not #rrggbb or #rrggbbaa";
            return nullptr;
        }

        (*theme).*field = juce::Colour(argb);
    }

    // A palette that is missing or not an array is passed over here and caught by the emptiness
    // check below if nothing filled it; groupPalette has no such check and may stay empty.
    if (const auto& track = json["trackPalette"]; track.isArray())
        if (!readPalette(track, theme->trackPalette, "trackPalette", "Colour", error))
            return nullptr;

    if (theme->trackPalette.empty())
    {
        error = "trackPalette is empty";
        return nullptr;
    }

    if (const auto& group = json["groupPalette"]; group.isArray())
        if (!readPalette(group, theme->groupPalette, "groupPalette", "Group", error))
            return nullptr;

    if (const auto& bevel = json["bevel"]; isJsonObject(bevel))
    {
        // Values already in the theme act as defaults, so the JSON may name just some of them.
        auto& b = theme->bevel;
        for (auto [key, value] : {std::pair{"highlight", &b.highlight}, std::pair{"shadow", &b.shadow},
                                  std::pair{"shade", &b.shade}, std::pair{"capHighlight", &b.capHighlight},
                                  std::pair{"cap", &b.cap}})
            *value =
                static_cast<float>(static_cast<double>(bevel.getProperty(key, static_cast<double>(*value))));
    }

    if (const auto& meters = json["meters"]; isJsonObject(meters))
        if (!readRamp(meters, "channel", theme->channel, error) ||
            !readRamp(meters, "master", theme->master, error))
            return nullptr;

    if (theme->channel.empty() || theme->master.empty())
    {
        error = "meters.channel and meters.master are required";
        return nullptr;
    }

    if (json.hasProperty("trackPaletteRowLength"))
        theme->trackPaletteRowLength = static_cast<int>(json["trackPaletteRowLength"]);

    const auto size = static_cast<int>(theme->trackPalette.size());
    // Rows must come out full. With 24 colours a length of 8 stays, while 5 leaves a remainder of
    // 4 and becomes one row of 24. The test for under 1 comes first, which keeps zero out of the
    // modulo.
    if (theme->trackPaletteRowLength < 1 || size % theme->trackPaletteRowLength != 0)
        theme->trackPaletteRowLength = size;

    return theme;
}

bool parseHexColour(const juce::String& text, juce::uint32& out)
{
    const auto trimmed = text.trim();
    const auto length = trimmed.length();

    if (!trimmed.startsWithChar('#') || (length != 7 && length != 9))
        return false;

    if (!trimmed.substring(1).containsOnly("0123456789abcdefABCDEF"))
        return false;

    int digits = 0;
    const auto v = *readHexDigits(trimmed.substring(1), digits);
    // The text has alpha last and JUCE wants it first: #11223380 becomes 0x80112233. Six digits
    // get full opacity.
    out = length == 7 ? (0xff000000u | v) : ((v << 24) | (v >> 8));
    return true;
}

// Characters that are not hex digits are skipped, so "12 zz 3" gives 0x123 with digits 3. Text
// without digits gives 0 with digits 0, and callers have to look at digits to tell it from a real
// zero. A ninth digit gives nullopt.
std::optional<juce::uint32> readHexDigits(const juce::String& text, int& digits)
{
    juce::uint32 v = 0;
    digits = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(p.getAndAdvance());
        if (digit < 0)
            continue;
        if (++digits > 8)
            return std::nullopt;
        v = (v << 4) | (juce::uint32)digit;
    }
    return v;
}

std::unique_ptr<Theme> loadBuiltInTheme(const juce::String& id)
{
    juce::var json;
    // On a syntax error json is emptied, so parseTheme refuses it as no object; the message is
    // dropped and null is the only sign.
    if (juce::JSON::parse(juce::String::fromUTF8(builtInThemeJson), json).failed())
        json = juce::var();

    juce::String ignored;
    return parseTheme(id, json, ignored);
}

const Theme* builtInTheme()
{
    // Loaded on the first call and held to process exit, so callers borrow the pointer and must
    // not delete it. A failed load stays null and is not retried.
    static std::unique_ptr<Theme> theme = loadBuiltInTheme("brivane");
    return theme.get();
}

void deleteTheme(std::unique_ptr<Theme>& theme)
{
    theme.reset();
}
} // namespace brivane
