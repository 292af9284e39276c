#pragma once

#include "editor/Host.h"
#include "editor/Knob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace brivane::face
{
// Turns knob drags into tree edits: one undo transaction per drag, one host gesture per
// property the drag touches, and a cancel that takes the whole drag back.
class Bindings
{
public:
    struct RestoreRecord
    {
        juce::Identifier property;
        juce::var previous;
    };

    Bindings(Host* host, juce::ValueTree* tree, juce::String transactionName);
    // A panel destroyed mid-drag must not leave a host gesture open.
    ~Bindings();

    // Installs the knob's drag-start, drag-end and cancel handlers, replacing earlier ones.
    // An empty canStart lets every drag begin its transaction.
    void drag(Knob& knob, const juce::String& transactionName, std::function<bool()> canStart = {});
    // Writes a property for the panel: through the undo manager, inside the current drag's
    // gesture when a drag runs.
    void setValue(const juce::Identifier& property, const juce::var& value);
    // Closes every gesture the current drag opened, in the order opened.
    void endDrag();

    std::function<void()> onDragStarted;
    Host* host;
    juce::ValueTree* tree;
    juce::String transactionName;
    std::vector<juce::Identifier> openGestures;
    std::vector<RestoreRecord> restoreRecords;
    bool transactionOpen = false;
    bool dragging = false;

private:
    void cancel();

    JUCE_DECLARE_NON_COPYABLE(Bindings)
};

// The base of a hardware-style panel: a component bound to one tree, served by a host, and
// told of every editor tick.
class HardwarePanel : public juce::Component, public juce::ValueTree::Listener, public Host::MeterListener
{
public:
    HardwarePanel(Host* host, const juce::String& transactionName);
    ~HardwarePanel() override;

    // Places the controls for the panel's current layout.
    virtual void applyLayout() = 0;
    void meterTick(double elapsedSeconds) override;

    Host* host;
    juce::ValueTree tree; // invalid until the owner binds one
    Bindings bindings;
    bool registeredAsMeterListener = false;

protected:
    // Registers with the host's meter tick once; derived panels call it when fully built.
    void joinMeterTick();
    // Leaves the host's meter listeners and the tree's listeners. A derived panel calls this
    // first thing in its destructor, so no tick or tree change reaches a half-destroyed panel;
    // calling it again does nothing.
    void leaveHostAndTree();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HardwarePanel)
};
} // namespace brivane::face
