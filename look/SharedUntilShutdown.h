#pragma once

#include <juce_events/juce_events.h>

namespace brivane
{
// One shared value held until JUCE shuts down rather than to process exit: caches of fonts keep
// typefaces alive, which JUCE's leak detector would otherwise report.
template <typename T> class SharedUntilShutdown : public juce::DeletedAtShutdown
{
public:
    ~SharedUntilShutdown() override { clearSingletonInstance(); }

    static T& get() { return getInstance()->value; }

    JUCE_DECLARE_SINGLETON_INLINE(SharedUntilShutdown, false)

private:
    T value;
};
} // namespace brivane
