#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivane
{
// Paints a component into its parent as JUCE would, but not at all when the parent's clip
// misses it. JUCE lays a translucent child's transparency layer over the whole clip before it
// looks at the child's bounds, so every dimmed knob made each needle repaint allocate, clear
// and blend a layer the size of the needle's strip. Keeps no image.
class ClipCheckedPainter : public juce::CachedComponentImage
{
public:
    explicit ClipCheckedPainter(juce::Component& component) : owner(component) {}

    void paint(juce::Graphics& g) override
    {
        if (g.clipRegionIntersects(owner.getLocalBounds()))
            owner.paintEntireComponent(g, false);
    }
    bool invalidateAll() override { return true; }
    bool invalidate(const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    juce::Component& owner;
};
} // namespace brivane
