#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace brivane
{
// Runs a function on the message thread soon after a request from any thread; requests that
// arrive before it runs are merged into one run. The posted message shares only a small record
// with this object, so it may outlive it: once detach() has returned, the function never runs
// again, and a run already under way has finished. Detaching on the message thread itself never
// waits, because no run can be under way elsewhere.
class DeferredTreePush
{
public:
    explicit DeferredTreePush(std::function<void()> pushToRun);
    ~DeferredTreePush();

    void request();
    void detach();

private:
    struct Shared
    {
        std::mutex running;
        std::function<void()> push; // empty once detached; guarded by `running`
        std::atomic<bool> pending{false};
    };
    static void deliver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared;
};
} // namespace brivane
