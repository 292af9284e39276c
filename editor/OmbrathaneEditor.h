#pragma once

#include "editor/HardwarePanel.h"
#include "editor/Host.h"
#include "editor/Knob.h"
#include "editor/OmbrathanePanel.h"
#include "engine/MuLimiter.h"
#include "look/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace brivane
{
class OmbrathanePlugin;

// The plug-in's editor: a 1000 x 577 design shown at any window size of that aspect by
// scaling its content, with a 30 Hz tick that keeps the parameter tree current and drives
// the panel's meters. It adds no processor or parameter listener: the processor locks its
// listener list only to read each entry, and a parameter calls its listeners under the lock
// that adding or removing one takes.
//
// Escape cancels a knob drag; Ctrl+Z undoes the panel's last edit, Ctrl+Shift+Z and Ctrl+Y redo
// it. The editor hears keys through its window, so no control has to take the keyboard focus.
class OmbrathaneEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // The panel the card shows.
    using Panel = OmbrathanePanel;

    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 577;
    static constexpr int bottomStrip = 26;
    static constexpr int minWidth = 750, minHeight = 432, maxWidth = 4000, maxHeight = 2308;
    static constexpr double aspectRatio = 1000.0 / 577.0;
    static constexpr int tickHz = 30;

    // Implements the panel's host on the processor: its parameter table for gestures, its
    // bypass parameter, its tree and the engine's meter cells.
    class Card : public juce::Component, public face::Host
    {
    public:
        explicit Card(OmbrathanePlugin& processor);
        ~Card() override;

        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::UndoManager* getUndoManager() override;
        void beginTransaction(const juce::String& name) override;
        bool setGestureActive(const juce::ValueTree& tree, const juce::Identifier& property,
                              bool active) override;
        void valueRestored(const juce::ValueTree& tree, const juce::Identifier& property) override;
        void toggleBypass() override;
        void addMeterListener(MeterListener* listener) override;
        void removeMeterListener(MeterListener* listener) override;

        void broadcastMeterTick(double elapsedSeconds);
        // The peaks since the previous call; each cell starts again from its rest value.
        MuLimiter::Readings takeReadings();

        static constexpr float designCardWidth = 648.0f;
        static constexpr int panelX = 4, panelY = 4, panelWidth = 640, panelHeight = 349;

        OmbrathanePlugin* plugin;
        juce::UndoManager undoManager;
        juce::ListenerList<MeterListener> meterListeners;
        Panel panel; // last: gone before the list and the undo manager it uses

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Card)
    };

    class Content : public juce::Component
    {
    public:
        explicit Content(OmbrathanePlugin& processor);
        void resized() override;

        Card card;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Content)
    };

    explicit OmbrathaneEditor(OmbrathanePlugin& processor);
    ~OmbrathaneEditor() override;

    void resized() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;
    // The panel's own keys; every other key is left to the window and the host.
    bool keyPressed(const juce::KeyPress& key) override;

    Content& getContent() noexcept { return content; }

private:
    // Hears the keys that reach the editor's window and no focused component took.
    class WindowKeys : public juce::KeyListener
    {
    public:
        explicit WindowKeys(OmbrathaneEditor& owner) : editor(owner) {}
        bool keyPressed(const juce::KeyPress& key, juce::Component*) override
        {
            return editor.keyPressed(key);
        }

    private:
        OmbrathaneEditor& editor;
    };

    // The knob whose drag the mouse holds in this editor, if any.
    CancellableDrag* dragInProgress() const;
    void listenToWindowKeys(juce::Component* window);

    LookAndFeel lookAndFeel;
    OmbrathanePlugin* processor;
    Content content;
    double lastTickMs = 0.0;
    // The controls carry tooltips; this shows them, drawn with the editor's look and feel.
    juce::TooltipWindow tooltipWindow{this, 700};
    WindowKeys windowKeys{*this};
    juce::Component::SafePointer<juce::Component> keyWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OmbrathaneEditor)
};
} // namespace brivane
