#pragma once

#include <juce_audio_processors_headless/juce_audio_processors_headless.h>

#include <cstdint>

namespace brivane
{
// How a parameter's plain value is typed in the "STOCK" tree and the saved state.
enum class ParameterKind : int32_t
{
    Float = 0,
    Bool = 1,
    Choice = 2,
};

// One row of the processor's parameter table, in registration (host index) order.
struct ParameterEntry
{
    juce::Identifier id;
    juce::RangedAudioParameter* parameter = nullptr; // owned by the juce::AudioProcessor base
    ParameterKind kind = ParameterKind::Float;
    bool inGesture = false; // the editor holds this parameter's change gesture open

    juce::var plainValue() const
    {
        const auto value = parameter->convertFrom0to1(parameter->getValue());
        switch (kind)
        {
            case ParameterKind::Choice:
                return juce::roundToInt(value);
            case ParameterKind::Bool:
                return value >= 0.5f;
            case ParameterKind::Float:
                break;
        }
        return (double)value;
    }
};
} // namespace brivane
