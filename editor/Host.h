#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace brivane::face
{
// Everything a panel needs from the editor around it. A panel never reaches the processor
// directly, so it can be built and tested against any implementation of this.
class Host
{
public:
    // Receives the editor's tick with the seconds since the previous one.
    class MeterListener
    {
    public:
        virtual ~MeterListener() = default;
        virtual void meterTick(double elapsedSeconds) = 0;
    };

    virtual ~Host() = default;

    // The panel's tree edits go through this; never null.
    virtual juce::UndoManager* getUndoManager() = 0;
    virtual void beginTransaction(const juce::String& name) = 0;
    // Opens or closes the host parameter gesture behind a tree property. True means the host
    // now sets that property itself, so the caller must not record it for undo.
    virtual bool setGestureActive(const juce::ValueTree& tree, const juce::Identifier& property,
                                  bool active) = 0;
    // A cancelled drag has written the property back to its earlier value.
    virtual void valueRestored(const juce::ValueTree& tree, const juce::Identifier& property) = 0;
    virtual void toggleBypass() = 0;
    virtual void addMeterListener(MeterListener* listener) = 0;
    virtual void removeMeterListener(MeterListener* listener) = 0;
};
} // namespace brivane::face
