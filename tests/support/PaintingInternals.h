#pragma once

#include "editor/DialMeter.h"
#include "editor/OmbrathanePanel.h"

namespace brivane::testing
{
// What the panel and its needle meters keep to themselves and the tests and benchmarks look at:
// how often each face was rendered, and the meter's face image.
struct PaintingInternals
{
    static int faceRenders(const OmbrathanePanel& panel) { return panel.faceRenderCount; }
    static int faceRenders(const DialMeter& meter) { return meter.faceRenders; }
    static const juce::Image& faceCache(const DialMeter& meter) { return meter.faceCache; }
};
} // namespace brivane::testing
