/*
 * Hands tests direct references to the private members of a mu::Unit, so they can read a state or
 * set one up without going through the unit's own processing. The accessors hold no state and call
 * nothing on the unit: a write through one changes that member alone. A reference stays valid only
 * as long as the unit it came from.
 */
#pragma once

#include "engine/mu/Unit.h"

#include <concepts>
#include <type_traits>

namespace brivane
{

// Stripping const lets one template serve both Unit and const Unit; the match is otherwise exact,
// so a type derived from Unit is rejected.
template <typename U>
concept AnyUnit = std::same_as<std::remove_const_t<U>, mu::Unit>;

// A unit's private state, for tests that look inside or set up a state directly; each reads as
// the unit's own member of that name (const for a const unit).
struct UnitInternals
{
    // U is deduced with the argument's constness and auto& carries it on to the member. Returning
    // plain auto would give a copy, and a test's writes would be lost.
    template <AnyUnit U> static auto& settings(U& unit) noexcept { return unit.settings; }
    template <AnyUnit U> static auto& oversampledRate(U& unit) noexcept { return unit.oversampledRate; }
    template <AnyUnit U> static auto& tables(U& unit) noexcept { return unit.tables; }
    // Refers to the member itself: were it a pointer or handle, assigning here would reseat it
    // rather than change its target, and const would not reach the target.
    template <AnyUnit U> static auto& sharedTables(U& unit) noexcept { return unit.sharedTables; }
    template <AnyUnit U> static auto& balancedSplit(U& unit) noexcept { return unit.balancedSplit; }
    template <AnyUnit U> static auto& tubeCurrentScales(U& unit) noexcept { return unit.tubeCurrentScales; }
    template <AnyUnit U> static auto& gridOffsets(U& unit) noexcept { return unit.gridOffsets; }
    template <AnyUnit U> static auto& asymmetry(U& unit) noexcept { return unit.asymmetry; }
    template <AnyUnit U> static auto& inputHighPass(U& unit) noexcept { return unit.inputHighPass; }
    template <AnyUnit U> static auto& sideChainHighPass1(U& unit) noexcept { return unit.sideChainHighPass1; }
    template <AnyUnit U> static auto& sideChainHighPass2(U& unit) noexcept { return unit.sideChainHighPass2; }
    template <AnyUnit U> static auto& sideChainHighPass3(U& unit) noexcept { return unit.sideChainHighPass3; }
    template <AnyUnit U> static auto& splitCoefficients(U& unit) noexcept { return unit.splitCoefficients; }
    template <AnyUnit U> static auto& tubes(U& unit) noexcept { return unit.tubes; }
    template <AnyUnit U> static auto& restOffsets(U& unit) noexcept { return unit.restOffsets; }
    template <AnyUnit U> static auto& core(U& unit) noexcept { return unit.core; }
    template <AnyUnit U> static auto& resonance1(U& unit) noexcept { return unit.resonance1; }
    template <AnyUnit U> static auto& resonance2(U& unit) noexcept { return unit.resonance2; }
    template <AnyUnit U> static auto& controls(U& unit) noexcept { return unit.controls; }
    template <AnyUnit U> static auto& timeIndex(U& unit) noexcept { return unit.timeIndex; }
    template <AnyUnit U> static auto& timingFactor(U& unit) noexcept { return unit.timingFactor; }
    template <AnyUnit U> static auto& timing(U& unit) noexcept { return unit.timing; }
    template <AnyUnit U> static auto& sideChain(U& unit) noexcept { return unit.sideChain; }
    // Setting this leaves linkFadeCountdown and linkFadeDifference as they were, so a test that
    // depends on them sets them too.
    template <AnyUnit U> static auto& wasLinked(U& unit) noexcept { return unit.wasLinked; }
    template <AnyUnit U> static auto& linkFadeCountdown(U& unit) noexcept { return unit.linkFadeCountdown; }
    template <AnyUnit U> static auto& linkFadeDifference(U& unit) noexcept { return unit.linkFadeDifference; }
    template <AnyUnit U> static auto& blend(U& unit) noexcept { return unit.blend; }
    template <AnyUnit U> static auto& noise(U& unit) noexcept { return unit.noise; }
    template <AnyUnit U> static auto& hum(U& unit) noexcept { return unit.hum; }
    // The member name depends on U and is looked up only on use, so renaming it in Unit shows up
    // as an error where a test calls this.
    template <AnyUnit U> static auto& oversampler(U& unit) noexcept { return unit.oversampler; }
};

} // namespace brivane
