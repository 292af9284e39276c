#include "plugin/DeferredTreePush.h"

#include <juce_events/juce_events.h>

namespace brivane
{
DeferredTreePush::DeferredTreePush(std::function<void()> pushToRun) : shared(std::make_shared<Shared>())
{
    shared->push = std::move(pushToRun);
}

DeferredTreePush::~DeferredTreePush()
{
    detach();
}

void DeferredTreePush::request()
{
    if (shared->pending.exchange(true))
        return; // a posted message is still to run and will see this request's values

    if (!juce::MessageManager::callAsync([record = shared] { deliver(record); }))
        shared->pending = false; // the message loop has gone: nothing will ever be pushed
}

void DeferredTreePush::detach()
{
    const std::lock_guard<std::mutex> lock(shared->running);
    shared->push = nullptr;
}

void DeferredTreePush::deliver(const std::shared_ptr<Shared>& shared)
{
    const std::lock_guard<std::mutex> lock(shared->running);
    // Cleared before the run, so that a request made meanwhile posts a run of its own.
    shared->pending = false;
    if (shared->push)
        shared->push();
}
} // namespace brivane
