#pragma once

#include "engine/MuLimiter.h"

#include <algorithm>
#include <vector>

namespace brivane
{

// The engine's private state, for tests that look inside or set up a state directly.
struct EngineInternals
{
    static std::vector<mu::Unit>& units(MuLimiter& engine) { return engine.units; }
    static bool previousValid(const MuLimiter& engine) { return engine.previousValid; }
    // The control record of the last block the engine built its units' settings from.
    static const MuLimiter::Parameters& previousParameters(const MuLimiter& engine)
    {
        return engine.previousParameters;
    }
    static const std::vector<MuLimiter::LfeDelay>& lfeDelays(const MuLimiter& engine)
    {
        return engine.lfeDelays;
    }
    // Every unit runs alone, none beside another.
    static void runUnitsAlone(MuLimiter& engine)
    {
        std::fill(engine.sideBySide.begin(), engine.sideBySide.end(), MuLimiter::alone);
    }
    static int32_t sideBySide(const MuLimiter& engine, size_t group) { return engine.sideBySide[group]; }
};

} // namespace brivane
