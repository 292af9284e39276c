#pragma once

#include "editor/DialMeter.h"
#include "editor/HardwarePanel.h"
#include "editor/Knob.h"
#include "engine/MuLimiter.h"
#include "look/PixelSnapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brivane
{
class Theme;

namespace testing
{
struct PaintingInternals;
}

// The constant colours of the front panel's painting.
namespace panelColours
{
inline const juce::Colour legendCompact{0xFFE9E5DA};
inline const juce::Colour legend{0xFFE2E2DE};
inline const juce::Colour legendRed{0xFFAE2736};
inline const juce::Colour faceCentre{0xFF3C3C3E};
inline const juce::Colour faceMid{0xFF29292B};
inline const juce::Colour faceOuter{0xFF1B1B1D};
inline const juce::Colour faceEdge{0xFF18191B};
inline const juce::Colour lampCore{0xFFFFF0C2};
inline const juce::Colour lampInner{0xFFFFC777};
inline const juce::Colour lampGlow{0xFFFF8F30};
inline const juce::Colour lampOuter{0xFFE2601A};
inline const juce::Colour lampEdge{0xFF8F2E08};
inline const juce::Colour chromeLight{0xFFF6F6F4};
inline const juce::Colour chromeMid{0xFFC6C6C4};
inline const juce::Colour chromeDark{0xFF6E6E6C};
inline const juce::Colour chromeShadow{0xFF121212};
} // namespace panelColours

// Rounding to nearest with ties to even, as the panel's layout, texts and selector values use.
inline int roundEven(double v)
{
    return (int)std::nearbyint(v);
}

// The panel's lettering: condensed for scale texts, plain for legends.
juce::Font panelFont(bool condensed);

// The face's background gradient over the whole panel.
void fillFaceBackground(juce::Graphics& g, float width, float height);

// The limiter's front panel: two channel groups with their dials, selectors, screws and needle
// meters, and the panel-wide AGC and mains selectors, bound to the parameter tree.
class OmbrathanePanel : public face::HardwarePanel, public PanelFace
{
public:
    // The pointer drawings of the rotary knobs (the "pointerShape" property).
    enum Pointer : int
    {
        flutedPointer = 0,
        slimPointer = 1,
        broadPointer = 2
    };

    struct Mark
    {
        float position = 0.0f; // 0 to 1 along the knob's sweep
        juce::String text;
    };

    struct Dial
    {
        Knob knob;
        juce::String name;  // caption of the compact layout
        juce::String label; // legend of the full layout; text between two "*" is emphasised
        juce::Rectangle<float> labelBounds;
        std::vector<Mark> marks;      // drawn with the tick ring
        std::vector<Mark> scaleMarks; // drawn at scaleRadius
        std::vector<float> dots;
        int ticks = 0;
        int diameter = 0;
        float scaleRadius = 0.0f;
        bool selector = false;
    };

    struct Channel
    {
        Dial input, threshold, timeConstant, output, metering, balance, zero;
        std::unique_ptr<DialMeter> meter;
        float needleLevel = 0.0f;
    };

    struct BoundControl
    {
        Dial* dial = nullptr;
        juce::Identifier property;
        double defaultValue = 0.0;
    };

    // What the face cache was rendered for.
    struct FaceKey
    {
        float width = 0.0f, height = 0.0f, scale = 0.0f;
        const Theme* theme = nullptr;
        double full = 0.0, linked = 0.0, meteringA = 0.0, meteringB = 0.0, timeA = 0.0, timeB = 0.0,
               agc = 0.0;
        int pixelWidth = 0, pixelHeight = 0;
    };

    explicit OmbrathanePanel(face::Host* host);
    ~OmbrathanePanel() override;

    // Marks from start to end (inclusive, within 0.001) every step, labelled with their value.
    static std::vector<Mark> buildMarks(float start, float end, float step);

    // The columns of the ZERO and BAL screws and their labels, as fractions of the panel width.
    static constexpr float zeroColumn = 0.3112f;
    static constexpr float balanceColumn = 0.418f;

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void applyLayout() override;
    void meterTick(double elapsedSeconds) override;
    void valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& property) override;

    // Tree values into the knobs (without notification), visibility and dimming, then a repaint.
    void refreshControls();
    // Runs now a refresh that a tree change on another thread handed to the message thread.
    void deliverPendingRefresh() { messageThreadRefresh.handleUpdateNowIfNeeded(); }

    std::function<MuLimiter::Readings()> readingsSource;
    std::array<Channel, 2> channels;
    Dial agc;
    Dial mains;
    std::vector<Dial*> allDials;
    std::vector<BoundControl> boundControls;
    bool fullLayout = false;

    juce::Image faceCache;
    FaceKey faceCacheKey;
    bool faceCacheValid = false;

private:
    // Tests and benchmarks watch the face cache through the count of its renders.
    friend struct testing::PaintingInternals;
    int faceRenderCount = 0;

    // Tree changes from another thread come back to the message thread through this.
    class MessageThreadRefresh : public juce::AsyncUpdater
    {
    public:
        explicit MessageThreadRefresh(OmbrathanePanel& owner) : panel(owner) {}
        ~MessageThreadRefresh() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { panel.refreshControls(); }

    private:
        OmbrathanePanel& panel;
    };

    void setupChannel(int index);
    void setupDial(Dial& dial, const juce::String& name, const juce::String& label,
                   const juce::String& tooltip, const juce::Identifier& propertyA,
                   const juce::Identifier& propertyB, double min, double max, double interval,
                   double defaultValue, std::function<juce::String(double)> formatter,
                   std::vector<Mark> marks, int ticks, std::vector<Mark> scaleMarks, std::vector<float> dots);
    void setupSelector(Dial& dial, const juce::String& name, const juce::String& label,
                       const juce::String& tooltip, int positions, float sweepDegrees, Pointer pointer,
                       std::vector<Mark> marks);
    void bindSelector(Dial& dial, const juce::Identifier& property, double defaultValue,
                      std::function<void()> action);
    void turnIntoScrew(Dial& dial);

    void setLayoutSizes();
    void placeDial(Dial& dial, float cx, float cy, float labelTop);
    void layoutFull();
    void layoutCompact();

    FaceKey currentFaceKey(juce::Graphics& g) const;
    void renderFace(juce::Graphics& f);
    void paintFullFace(juce::Graphics& g);
    void paintKnobShadows(juce::Graphics& f);
    void paintDialMarks(juce::Graphics& f, const Dial& dial);
    void paintLegend(juce::Graphics& f, const Dial& dial);

    MessageThreadRefresh messageThreadRefresh{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrathanePanel)
};
} // namespace brivane
