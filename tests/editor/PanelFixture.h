/*
 * Builds an OmbrathanePanel on its own, for tests that measure, drive or paint it. PanelFixture
 * owns the host, the look and the panel, swaps the panel's tree for the one it is given and lays
 * the panel out at 640 x 349. What the panel asks of its host lands in RecordingHost.
 * renderAsInEditor and inEditor hold the same mapping from panel units to pixels, so a change to
 * one must be made in the other.
 */
#pragma once

#include "editor/OmbrathanePanel.h"
#include "look/LookAndFeel.h"
#include "plugin/FrameworkIds.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace brivane::testing
{
// A host that records what a panel asks of it.
struct RecordingHost : face::Host
{
    juce::UndoManager* getUndoManager() override { return &undo; }
    void beginTransaction(const juce::String& name) override { undo.beginNewTransaction(name); }
    bool setGestureActive(const juce::ValueTree&, const juce::Identifier& property, bool active) override
    {
        (active ? opened : closed).push_back(property);
        return false;
    }
    void valueRestored(const juce::ValueTree&, const juce::Identifier&) override {}
    void toggleBypass() override {}
    void addMeterListener(MeterListener* listener) override { listeners.push_back(listener); }
    void removeMeterListener(MeterListener* listener) override { std::erase(listeners, listener); }

    juce::UndoManager undo;
    std::vector<juce::Identifier> opened, closed;
    std::vector<MeterListener*> listeners;
};

// The parameter tree at its defaults, as the processor mirrors it.
inline juce::ValueTree defaultStock()
{
    juce::ValueTree stock(ids::STOCK);
    const struct
    {
        const juce::Identifier& id;
        juce::var value;
    } values[] = {{ids::ombraInputA, -4.0}, {ids::ombraThresholdA, 5.0}, {ids::ombraTimeA, 1},
                  {ids::ombraOutputA, 0.0}, {ids::ombraBalA, 0.0},       {ids::ombraZeroA, 0.0},
                  {ids::ombraInputB, -4.0}, {ids::ombraThresholdB, 5.0}, {ids::ombraTimeB, 1},
                  {ids::ombraOutputB, 0.0}, {ids::ombraBalB, 0.0},       {ids::ombraZeroB, 0.0},
                  {ids::ombraLink, 1},      {ids::ombraMains, 0},        {ids::ombraNoise, false},
                  {ids::bypass, false}};
    for (const auto& v : values)
        stock.setProperty(v.id, v.value, nullptr);
    return stock;
}

// A panel at its design size, bound to a tree the way the editor's card binds it.
struct PanelFixture
{
    explicit PanelFixture(bool full = true, juce::ValueTree stock = defaultStock())
    {
        panel = std::make_unique<OmbrathanePanel>(&host);
        panel->setLookAndFeel(&lookAndFeel);
        // Reassigning a ValueTree calls valueTreeRedirected on the listeners registered with it.
        // The panel is taken off first and added again afterwards, so it hears later property
        // changes but not the swap.
        panel->tree.removeListener(panel.get());
        panel->tree = stock;
        panel->tree.addListener(panel.get());
        panel->setBounds(0, 0, 640, 349);
        panel->applyLayout();
        // The second layout works out bounds and visibility again for the requested flag.
        panel->fullLayout = full;
        panel->applyLayout();
    }

    ~PanelFixture()
    {
        // The look is detached while it still exists. The panel is declared after host and
        // lookAndFeel, which it points to, and goes before them.
        panel->setLookAndFeel(nullptr);
        panel.reset();
    }

    juce::ValueTree& tree() { return panel->tree; }
    OmbrathanePanel::Channel& a() { return panel->channels[0]; }
    OmbrathanePanel::Channel& b() { return panel->channels[1]; }

    // The panel painted as the editor shows it: inside a 1000-unit-wide card, `scale` times.
    juce::Image renderAsInEditor(float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt(1000.0f * scale),
                          juce::roundToInt(577.0f * scale), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff181818));
        // 648 is the panel's 640 plus 4 on each side, so the panel and its margins fill the width.
        // The transform added last applies first: a point is shifted by 4, then scaled.
        g.addTransform(juce::AffineTransform::scale(scale * 1000.0f / 648.0f));
        g.addTransform(juce::AffineTransform::translation(4.0f, 4.0f));
        panel->paintEntireComponent(g, false);
        return image;
    }

    // Where a point of the panel lands in such an image.
    static juce::Point<int> inEditor(juce::Point<float> p, float scale)
    {
        // At scale 1, k is about 1.5432, so the panel point (60, 35) lands on pixel (98, 60).
        const float k = scale * 1000.0f / 648.0f;
        return {(int)std::floor((p.x + 4.0f) * k), (int)std::floor((p.y + 4.0f) * k)};
    }

    RecordingHost host;
    LookAndFeel lookAndFeel;
    std::unique_ptr<OmbrathanePanel> panel;
};
} // namespace brivane::testing
