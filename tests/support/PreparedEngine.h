#pragma once

#include "engine/MuLimiter.h"

// The engine prepared by the same sequence the processor runs before its first block.
inline void prepareLikeTheProcessor(brivane::MuLimiter& engine, const juce::AudioChannelSet& layout,
                                    double rate)
{
    using brivane::MuLimiter;
    engine.prepare(layout, rate);
    engine.latency = MuLimiter::latencyForRate(rate);
    engine.prepareDelays(engine.latency);
    for (size_t i = 0; i < engine.groups.size(); ++i)
        if (!engine.groups[i].lfe)
            engine.units[i].prepare(engine.groups[i].second >= 0 ? 2 : 1,
                                    MuLimiter::groupSeedBase(static_cast<int32_t>(i)), rate);
    engine.clearReadings();
}
