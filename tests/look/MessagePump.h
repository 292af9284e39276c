#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace brivane::testing
{
// Delivers the messages already posted to the message thread (modal loops are off in this build).
inline void pumpMessages(int rounds = 50)
{
    for (int i = 0; i < rounds; ++i)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            break;
}
} // namespace brivane::testing
