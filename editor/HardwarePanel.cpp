/*
 * Links knob drags to a property tree, its undo history and the host's gestures. A drag start
 * opens a transaction, each setValue writes the tree and opens a gesture on a property's first
 * change, and the drag end closes the gestures. A cancel reverts the writes along two routes:
 * remembered values for properties the host sets itself, undo for the rest. The panel base owns
 * the tree and its bindings and manages the listener registrations.
 */
#include "editor/HardwarePanel.h"

#include <algorithm>

namespace brivane::face
{
Bindings::Bindings(Host* hostToUse, juce::ValueTree* treeToWrite, juce::String name)
    : host(hostToUse), tree(treeToWrite), transactionName(std::move(name))
{
}

Bindings::~Bindings()
{
    endDrag();
}

// The handlers capture this object, so it must outlive any call the knob makes to them.
void Bindings::drag(Knob& knob, const juce::String& name, std::function<bool()> canStart)
{
    knob.onDragStart = [this, name, canStart = std::move(canStart)]
    {
        transactionOpen = canStart ? canStart() : true;
        // Set even when canStart refuses: gestures still open and close as usual, but no
        // transaction is begun and a cancel has none to undo.
        dragging = true;
        if (!transactionOpen)
            return;
        host->beginTransaction(name);
        if (onDragStarted)
            onDragStarted();
    };
    knob.onDragEnd = [this] { endDrag(); };
    knob.onCancel = [this] { cancel(); };
}

void Bindings::setValue(const juce::Identifier& property, const juce::var& value)
{
    // Runs once per property and drag, ahead of the write below, so the record holds the value
    // from before the drag's first change.
    if (dragging && std::find(openGestures.begin(), openGestures.end(), property) == openGestures.end())
    {
        openGestures.push_back(property);
        if (host->setGestureActive(*tree, property, true))
            restoreRecords.push_back({property, tree->getProperty(property)});
    }

    const auto takenOver =
        std::any_of(restoreRecords.begin(), restoreRecords.end(),
                    [&property](const RestoreRecord& r) { return r.property == property; });
    tree->setProperty(property, value, takenOver ? nullptr : host->getUndoManager());
}

void Bindings::endDrag()
{
    dragging = false;
    restoreRecords.clear();
    // The list is moved out before the host is called, so a nested or repeated call finds nothing
    // left to close.
    const auto opened = std::move(openGestures);
    openGestures.clear();
    for (const auto& property : opened)
        host->setGestureActive(*tree, property, false);
}

void Bindings::cancel()
{
    const auto records = std::move(restoreRecords);
    restoreRecords.clear();
    for (const auto& record : records)
    {
        if (tree->isValid())
            tree->setProperty(record.property, record.previous, nullptr);
        // The host is told even if the tree has become invalid and the write was skipped.
        host->valueRestored(*tree, record.property);
    }

    const auto wasOpen = transactionOpen;
    // Cleared before the undo, so a second cancel cannot undo the transaction again.
    transactionOpen = false;
    if (!wasOpen)
        return;

    // Undoes the drag's own actions only and drops them, so no redo step is left behind.
    // The gestures stay open until the mouse is released and the slider ends its drag.
    host->getUndoManager()->undoCurrentTransactionOnly();
}

//==============================================================================
HardwarePanel::HardwarePanel(Host* hostToUse, const juce::String& transactionName)
    : host(hostToUse), bindings(hostToUse, &tree, transactionName)
{
    // Later calls use the host without checking it, and this assertion acts in debug builds alone.
    jassert(host != nullptr);
}

HardwarePanel::~HardwarePanel()
{
    // Members are destroyed after this body in reverse order, bindings before tree, so the
    // bindings can still close gestures on a living tree.
    leaveHostAndTree();
}

void HardwarePanel::meterTick(double) {}

void HardwarePanel::joinMeterTick()
{
    if (registeredAsMeterListener)
        return;
    // Set before the call, so a nested join cannot register twice.
    registeredAsMeterListener = true;
    host->addMeterListener(this);
}

void HardwarePanel::leaveHostAndTree()
{
    if (registeredAsMeterListener)
    {
        host->removeMeterListener(this);
        registeredAsMeterListener = false;
    }
    tree.removeListener(this);
}
} // namespace brivane::face
