#include "editor/OmbrathaneEditor.h"

#include "plugin/OmbrathanePlugin.h"

#include <cmath>
#include <cstdlib>

namespace brivane
{
OmbrathaneEditor::Card::Card(OmbrathanePlugin& processor) : plugin(&processor), panel(this)
{
    panel.readingsSource = [this] { return takeReadings(); };

    // Assigning the tree moves the listener registrations of the panel's old tree object to the
    // processor's one; the explicit remove and add keep the panel registered exactly once.
    panel.tree.removeListener(&panel);
    panel.tree = plugin->stockTree;
    panel.tree.addListener(&panel);

    panel.applyLayout();
    panel.fullLayout = true;
    panel.applyLayout();

    panel.repaint();
    addAndMakeVisible(panel);
    // The gradient covers the whole card: a needle's repaint need not paint the windows behind.
    setOpaque(true);
}

OmbrathaneEditor::Card::~Card() = default;

void OmbrathaneEditor::Card::paint(juce::Graphics& g)
{
    // The panel's face is opaque to within a pixel of its edges; nothing under it shows.
    if (panel.isVisible())
        g.excludeClipRegion(panel.getBoundsInParent().reduced(3));
    if (g.isClipEmpty())
        return;
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff232323), 0.0f, 0.0f, juce::Colour(0xff0d0d0d),
                                           0.0f, (float)getHeight(), false));
    g.fillAll();
}

void OmbrathaneEditor::Card::resized()
{
    panel.setTransform(juce::AffineTransform::scale((float)designWidth / designCardWidth));
    panel.setBounds(panelX, panelY, panelWidth, panelHeight);
}

juce::UndoManager* OmbrathaneEditor::Card::getUndoManager()
{
    return &undoManager;
}

void OmbrathaneEditor::Card::beginTransaction(const juce::String& name)
{
    undoManager.beginNewTransaction(name);
}

bool OmbrathaneEditor::Card::setGestureActive(const juce::ValueTree& tree, const juce::Identifier& property,
                                              bool active)
{
    if (tree != plugin->stockTree)
        return false;

    for (auto& entry : plugin->parameterTable)
    {
        if (entry.id != property || entry.inGesture == active)
            continue;
        entry.inGesture = active;
        if (active)
            entry.parameter->beginChangeGesture();
        else
            entry.parameter->endChangeGesture();
        break;
    }
    // The panel keeps writing the tree itself; the processor's tree listener sets the parameter.
    return false;
}

void OmbrathaneEditor::Card::valueRestored(const juce::ValueTree&, const juce::Identifier&) {}

void OmbrathaneEditor::Card::toggleBypass()
{
    juce::AudioProcessorParameter* bypass = plugin->bypassParam;
    if (bypass == nullptr)
        return;
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost(bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
    bypass->endChangeGesture();
}

void OmbrathaneEditor::Card::addMeterListener(MeterListener* listener)
{
    meterListeners.add(listener);
}

void OmbrathaneEditor::Card::removeMeterListener(MeterListener* listener)
{
    meterListeners.remove(listener);
}

void OmbrathaneEditor::Card::broadcastMeterTick(double elapsedSeconds)
{
    meterListeners.call([elapsedSeconds](MeterListener& l) { l.meterTick(elapsedSeconds); });
}

MuLimiter::Readings OmbrathaneEditor::Card::takeReadings()
{
    return plugin->limiter.takeReadings();
}

//==============================================================================
OmbrathaneEditor::Content::Content(OmbrathanePlugin& processor) : card(processor)
{
    addAndMakeVisible(card);
}

void OmbrathaneEditor::Content::resized()
{
    const auto cardHeight = getHeight() > bottomStrip ? getHeight() - bottomStrip : 0;
    card.setBounds(0, 0, getWidth(), cardHeight);
}

//==============================================================================
OmbrathaneEditor::OmbrathaneEditor(OmbrathanePlugin& p)
    : juce::AudioProcessorEditor(p), processor(&p), content(p)
{
    setLookAndFeel(&lookAndFeel);
    processor->pushParametersToTree();
    addAndMakeVisible(content);
    setSize(designWidth, designHeight);
    setResizable(true, false);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio(aspectRatio);
    startTimerHz(tickHz);
}

OmbrathaneEditor::~OmbrathaneEditor()
{
    listenToWindowKeys(nullptr);
    stopTimer();
    // Hosts that delete the editor without telling the processor would leave it pointing here.
    processor->editorBeingDeleted(this);
    setLookAndFeel(nullptr);
}

void OmbrathaneEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto ideal = (int)std::nearbyint((double)w * designHeight / designWidth);
    if (std::abs(h - ideal) > 1)
    {
        setBounds(getX(), getY(), w, ideal); // comes back here with the fitting height
        return;
    }
    if (w > 0)
        content.setTransform(juce::AffineTransform::scale((float)w / (float)designWidth));
    content.setBounds(0, 0, designWidth, designHeight);
}

void OmbrathaneEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // A host that shows the editor as its own window hands it the keys directly.
    auto* window = getTopLevelComponent();
    listenToWindowKeys(window != this ? window : nullptr);
}

void OmbrathaneEditor::listenToWindowKeys(juce::Component* window)
{
    if (window == keyWindow.getComponent())
        return;
    if (auto* old = keyWindow.getComponent())
        old->removeKeyListener(&windowKeys);
    keyWindow = window;
    if (window != nullptr)
        window->addKeyListener(&windowKeys);
}

CancellableDrag* OmbrathaneEditor::dragInProgress() const
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumDraggingMouseSources(); ++i)
    {
        auto* source = desktop.getDraggingMouseSource(i);
        for (auto* c = source != nullptr ? source->getComponentUnderMouse() : nullptr;
             c != nullptr && c != this; c = c->getParentComponent())
            if (auto* drag = dynamic_cast<CancellableDrag*>(c); drag != nullptr && isParentOf(c))
                return drag;
    }
    return nullptr;
}

bool OmbrathaneEditor::keyPressed(const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const bool undo = key == juce::KeyPress('z', command, 0);
    const bool redo =
        key == juce::KeyPress('z', command | shift, 0) || key == juce::KeyPress('y', command, 0);

    if (key == juce::KeyPress::escapeKey)
    {
        auto* drag = dragInProgress();
        if (drag == nullptr)
            return false; // the host's, as any Escape outside a drag
        drag->cancelDrag();
        return true;
    }

    if (!undo && !redo)
        return false;
    // A held knob is writing the current transaction; the history waits for its release.
    if (dragInProgress() == nullptr)
    {
        auto& history = content.card.undoManager;
        if (undo)
            history.undo();
        else
            history.redo();
    }
    return true;
}

void OmbrathaneEditor::timerCallback()
{
    processor->pushParametersToTree();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = lastTickMs > 0.0 ? (now - lastTickMs) / 1000.0 : 1.0 / tickHz;
    lastTickMs = now;
    content.card.broadcastMeterTick(elapsed);
}
} // namespace brivane
