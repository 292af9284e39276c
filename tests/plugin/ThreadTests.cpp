#include "PluginTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
