#include "PluginTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

using namespace brivane;
using namespace brivane::testing;

namespace
{
// Records whether the tree was ever written off the message thread.
struct ThreadWatch : juce::ValueTree::Listener
{
    std::atomic<int> offMessageThread{0}, changes{0};
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override
    {
        ++changes;
        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }
};

juce::MemoryBlock stateWith(float threshold, int mains, int64_t seed)
{
    OmbrathanePlugin donor;
    setSeed(donor, seed);
    setPlain(donor, ids::ombraThresholdA, threshold);
    setPlain(donor, ids::ombraMains, (float)mains);
    juce::MemoryBlock block;
    donor.getStateInformation(block);
    return block;
}

// Runs the message loop (once per message manager) and calls `tick` every millisecond on it
// until it returns true.
void runMessageLoop(std::function<bool()> tick)
{
    struct Ticker : juce::Timer
    {
        std::function<bool()> tick;
        void timerCallback() override
        {
            if (tick())
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    } ticker;
    ticker.tick = std::move(tick);
    ticker.startTimer(1);
    juce::MessageManager::getInstance()->runDispatchLoop();
}
} // namespace

TEST(Threads, StateLoadedOnAWorkerReachesTheTreeOnTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto first = stateWith(2.5f, 1, 11);
    const auto second = stateWith(7.5f, 2, 22);

    OmbrathanePlugin plugin;
    ThreadWatch watch;
    plugin.stockTree.addListener(&watch);

    std::atomic<bool> loading{true};
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                const auto& block = i % 2 == 0 ? first : second;
                plugin.setStateInformation(block.getData(), (int)block.getSize());
            }
            loading = false;
        });

    // Meanwhile the message thread does what the editor's timer does. The last deferred push
    // was posted before the loop's stop message, so it is delivered before the loop ends.
    runMessageLoop(
        [&]
        {
            plugin.pushParametersToTree();
            return !loading;
        });
    worker.join();

    EXPECT_EQ(watch.offMessageThread.load(), 0);
    EXPECT_GT(watch.changes.load(), 0);
    EXPECT_EQ(plugin.getSeed(), 22);
    EXPECT_EQ(plainOf(plugin, ids::ombraThresholdA), 7.5f);
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::ombraThresholdA).equals(7.5));
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::ombraMains).equals(2));
    plugin.stockTree.removeListener(&watch);
}

TEST(Threads, StateLoadedOnTheMessageThreadPushesAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    OmbrathanePlugin plugin;
    loadXml(plugin, "ombraLink=\"0\"");
    EXPECT_TRUE(plugin.stockTree.getProperty(ids::ombraLink).equals(0));
}

TEST(Threads, AProcessorGoneBeforeItsDeferredPushIsSafe)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto block = stateWith(3.0f, 1, 5);
    for (int round = 0; round < 20; ++round)
    {
        auto plugin = std::make_unique<OmbrathanePlugin>();
        std::thread worker([&] { plugin->setStateInformation(block.getData(), (int)block.getSize()); });
        worker.join();
        EXPECT_TRUE(plugin->stockTree.getProperty(ids::ombraMains).equals(0)); // not yet pushed
        plugin.reset();
    }
    int ticks = 0;
    runMessageLoop([&] { return ++ticks > 5; });
}

// Hosts may destroy an instance on any thread while the message thread delivers the tree push of
// a state it loaded there: queued, running, or done. No push may run on a destroyed instance.
TEST(Threads, ProcessorsDestroyedOnAWorkerWhileTheirPushesAreDelivered)
{
    const juce::ScopedJuceInitialiser_GUI messageThread;
    const auto block = stateWith(6.5f, 2, 31);

    // Sees every push: a slow one, on request, so that a destruction meets it while it runs.
    struct PushWatch : juce::ValueTree::Listener
    {
        std::atomic<bool> slow{false}, running{false}, destroyed{false};
        std::atomic<int> inside{0}, afterDestruction{0};
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override
        {
            ++inside;
            if (destroyed)
                ++afterDestruction;
            running = true;
            if (slow)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            --inside;
        }
    } watch;

    constexpr int rounds = 600;
    std::atomic<int> finishedRounds{0}, runningAtDestruction{0}, insideAfterDestruction{0};
    std::thread worker(
        [&]
        {
            std::mt19937 random(77);
            for (int round = 0; round < rounds; ++round)
            {
                const auto mode = round % 3; // 0 queued, 1 running, 2 after a random wait
                watch.slow = mode == 1;
                watch.running = false;
                watch.destroyed = false;
                auto plugin = std::make_unique<OmbrathanePlugin>();
                plugin->stockTree.addListener(&watch);
                plugin->setStateInformation(block.getData(), (int)block.getSize());
                if (mode == 1)
                    while (!watch.running)
                        std::this_thread::yield();
                else if (mode == 2)
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
                runningAtDestruction += watch.running ? 1 : 0;
                plugin.reset();
                watch.destroyed = true;
                insideAfterDestruction += watch.inside.load();
                ++finishedRounds;
            }
        });

    // The message thread keeps delivering until the worker is done, and a little longer for
    // the pushes that are still queued for instances already gone.
    int ticksAfter = 0;
    runMessageLoop([&] { return finishedRounds == rounds && ++ticksAfter > 20; });
    worker.join();

    EXPECT_EQ(insideAfterDestruction.load(), 0);
    EXPECT_EQ(watch.afterDestruction.load(), 0);
    EXPECT_GE(runningAtDestruction.load(), rounds / 3); // the rounds met pushes under way
}
