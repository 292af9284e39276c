#pragma once

#include <juce_core/juce_core.h>

// Names shared by the processor, its "STOCK" tree, the saved state and the front panel.
// Pooled identifiers compare by pointer, so every user must take them from here.
// The parameter texts are part of saved projects and automation data: never change them.
namespace brivane::ids
{
inline const juce::Identifier ombraInputA{"ombraInputA"};
inline const juce::Identifier ombraThresholdA{"ombraThresholdA"};
inline const juce::Identifier ombraTimeA{"ombraTimeA"};
inline const juce::Identifier ombraOutputA{"ombraOutputA"};
inline const juce::Identifier ombraBalA{"ombraBalA"};
inline const juce::Identifier ombraZeroA{"ombraZeroA"};
inline const juce::Identifier ombraInputB{"ombraInputB"};
inline const juce::Identifier ombraThresholdB{"ombraThresholdB"};
inline const juce::Identifier ombraTimeB{"ombraTimeB"};
inline const juce::Identifier ombraOutputB{"ombraOutputB"};
inline const juce::Identifier ombraBalB{"ombraBalB"};
inline const juce::Identifier ombraZeroB{"ombraZeroB"};
inline const juce::Identifier ombraLink{"ombraLink"};
inline const juce::Identifier ombraMains{"ombraMains"};
inline const juce::Identifier ombraNoise{"ombraNoise"};
inline const juce::Identifier bypass{"bypass"};

inline const juce::Identifier STOCK{"STOCK"};

// One channel's six controls, A at index 0 and B at 1.
struct ChannelIds
{
    const juce::Identifier& input;
    const juce::Identifier& threshold;
    const juce::Identifier& time;
    const juce::Identifier& output;
    const juce::Identifier& balance;
    const juce::Identifier& zero;
};

inline const ChannelIds channelIds[2] = {
    {ombraInputA, ombraThresholdA, ombraTimeA, ombraOutputA, ombraBalA, ombraZeroA},
    {ombraInputB, ombraThresholdB, ombraTimeB, ombraOutputB, ombraBalB, ombraZeroB},
};
} // namespace brivane::ids
