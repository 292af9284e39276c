#pragma once

#include "editor/HardwarePanel.h"
#include "engine/MuLimiter.h"

#include <functional>

namespace brivane
{
// Holds the front panel's place in the editor's card: bound like the panel, polls the meter
// readings at every tick like the panel, and shows no controls.
class StandInPanel : public face::HardwarePanel
{
public:
    explicit StandInPanel(face::Host* hostToUse) : face::HardwarePanel(hostToUse, "Ombrathane 670")
    {
        joinMeterTick();
    }

    ~StandInPanel() override { leaveHostAndTree(); }

    void applyLayout() override {}

    void meterTick(double) override
    {
        if (readingsSource)
            lastReadings = readingsSource();
    }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}

    std::function<MuLimiter::Readings()> readingsSource;
    bool fullLayout = false;
    MuLimiter::Readings lastReadings{};
};
} // namespace brivane
