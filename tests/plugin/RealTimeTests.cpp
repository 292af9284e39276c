/*
 * Counts heap allocations and mutex locks made by a thread while it is armed, and uses the counts
 * to test that processing and resetting the plugin do neither. The replaced allocation and lock
 * functions below add to two shared counters when the calling thread's flag is set. A test
 * prepares everything unarmed, zeroes the counters, arms its own thread around the call under test
 * and then reads the counters. The first test shows that the counters move at all, since a zero
 * from a dead counter would prove nothing. Other checks hold the callback lock on one thread and
 * require a second thread to finish in time.
 */
#include "PluginTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <thread>

// Every heap allocation made on an armed thread is counted: the replaced operator new covers
// C++ allocations, and outside the sanitizers (which own malloc) malloc itself is wrapped too.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define OMBRA_COUNT_MALLOC 1
#include <dlfcn.h>
#include <pthread.h>
extern "C"
{
    // glibc's own entry points to the allocator. The wrappers below must call these, because
    // calling malloc from inside the replaced malloc would recurse without end.
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
}
#endif

namespace
{
// Gets memory without passing the counted malloc. Otherwise one new would count twice, once in
// operator new and once in malloc, and CounterSeesAllocations would read 3 instead of 2.
void* rawMalloc(std::size_t size)
{
#if OMBRA_COUNT_MALLOC
    return __libc_malloc(size);
#else
    return std::malloc(size);
#endif
}

// One flag per thread, so what other threads allocate meanwhile is not blamed on the code under
// test. It is constant initialised and can be read by an allocation that happens before any
// constructor has run.
thread_local bool armed = false;
// Relaxed additions are enough for both counters: each test reads them on the same thread that was
// armed.
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void noteAllocation() noexcept
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void noteLock() noexcept
{
    if (armed)
        locks.fetch_add(1, std::memory_order_relaxed);
}

// A request for 0 bytes becomes 1, because malloc(0) may return null and null has to mean failure
// here.
void* allocate(std::size_t size)
{
    noteAllocation();
    if (void* p = rawMalloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    // posix_memalign accepts only multiples of the pointer size, so with 8 byte pointers an
    // alignment of 4 is raised to 8. Its memory may be released with free, which is why the
    // aligned deletes below need nothing special.
    const auto a = std::max((std::size_t)alignment, sizeof(void*));
    void* p = nullptr;
    if (posix_memalign(&p, a, size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}

// Disarms on leaving the scope, also when an ASSERT returns or an exception passes. Scopes do not
// nest: the end of an inner one disarms the outer one too.
struct ArmedScope
{
    ArmedScope() { armed = true; }
    ~ArmedScope() { armed = false; }
};
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// The nothrow forms report failure by returning null, so they cannot go through allocate, which
// throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawMalloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawMalloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
// Every form of new above takes its memory from the malloc family, so each delete is a plain free.
// Frees are not counted.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

#if OMBRA_COUNT_MALLOC
extern "C"
{
    // Defined with C linkage under the library's own name, so C code and libraries that call
    // malloc directly are counted as well as C++ code.
    void* malloc(std::size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }
    void* calloc(std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }
    // Counted on each call, even if the block only shrinks or stays where it is.
    void* realloc(void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc(p, size);
    }
}
// Every mutex taken on an armed thread is counted too (std::mutex and juce::CriticalSection both
// end here); the sanitizers own these as well.
namespace
{
using MutexFunction = int (*)(pthread_mutex_t*);

// Finds the definition that the wrapper hides: RTLD_NEXT searches the objects after this one. Two
// threads may both find the cache empty and look the name up, but they store the same pointer, so
// no lock is needed, and a lock here would come straight back into the wrapper.
MutexFunction nextMutexFunction(std::atomic<MutexFunction>& cached, const char* name) noexcept
{
    auto function = cached.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, name));
        cached.store(function, std::memory_order_release);
    }
    return function;
}

std::atomic<MutexFunction> nextLock{nullptr}, nextTryLock{nullptr};
} // namespace

extern "C"
{
    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return nextMutexFunction(nextLock, "pthread_mutex_lock")(mutex);
    }
    // An attempt counts whether or not it gets the mutex, so a try lock on an armed thread shows
    // up too.
    int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept
    {
        noteLock();
        return nextMutexFunction(nextTryLock, "pthread_mutex_trylock")(mutex);
    }
}
// Lets the tests choose their expectations with if constexpr instead of more preprocessor
// branches.
constexpr bool mallocCounted = true;
#else
constexpr bool mallocCounted = false;
#endif

using namespace brivane;
using namespace brivane::testing;

TEST(RealTime, CounterSeesAllocations)
{
    allocations = 0;
    {
        // Through volatile pointers: clang drops a new and delete (or malloc and free) pair it sees.
        void* (*volatile newBytes)(std::size_t) = &::operator new;
        void* (*volatile mallocBytes)(std::size_t) = &std::malloc;
        ArmedScope scope;
        ::operator delete(newBytes(sizeof(int)));
        if constexpr (mallocCounted)
            std::free(mallocBytes(16));
    }
    // With malloc wrapped, the new and the malloc give 1 + 1 = 2; without it only the new is seen.
    EXPECT_EQ(allocations.load(), mallocCounted ? 2 : 1);

    if constexpr (mallocCounted)
    {
        locks = 0;
        std::mutex mutex;
        juce::CriticalSection section;
        {
            ArmedScope scope;
            mutex.lock();
            mutex.unlock();
            const juce::ScopedLock held(section);
        }
        // One lock from the std::mutex and one from the ScopedLock. Unlocking is not counted.
        EXPECT_EQ(locks.load(), 2);
    }
}

TEST(RealTime, BlocksAllocateNothingFromTheFirstOn)
{
    struct Row
    {
        double rate;
        juce::AudioChannelSet layout;
        // The block size announced to prepareToPlay, and the number of samples each call really
        // passes.
        int prepared, hostBlock;
    };
    const Row rows[] = {
        {44100, juce::AudioChannelSet::stereo(), 512, 512},
        {48000, juce::AudioChannelSet::stereo(), 256, 1000}, // longer than prepared: chunks
        {96000, juce::AudioChannelSet::mono(), 64, 64},
        {48000, juce::AudioChannelSet::create5point1(), 128, 128},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.layout.getDescription() + " " + juce::String(row.rate));
        OmbrathanePlugin plugin;
        ASSERT_TRUE(plugin.setChannelLayoutOfBus(true, 0, row.layout));
        ASSERT_TRUE(plugin.setChannelLayoutOfBus(false, 0, row.layout));
        plugin.prepareToPlay(row.rate, row.prepared);

        const auto channels = row.layout.size();
        juce::AudioBuffer<float> buffer(channels, row.hostBlock);
        juce::MidiBuffer midi;
        // Processing overwrites the buffer in place, so it is filled again before each block. The
        // channel number shifts the phase to make the channels differ.
        const auto fill = [&]
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < row.hostBlock; ++i)
                    buffer.setSample(ch, i, 0.5f * std::sin(0.05f * (float)i + (float)ch));
        };

        // Zeroed once, before the first block and with no warm-up, so an allocation in any of the
        // twelve blocks shows.
        allocations = 0;
        // Bypass is on for blocks 4 to 7, which gives a change in each direction. Link and mains
        // step through 0, 1, 2, the threshold climbs from 0 to 5.5, and block 10 goes through
        // processBlockBypassed.
        for (int block = 0; block < 12; ++block)
        {
            fill();
            // Parameter moves, a bypass fade, a link change and the bypassed call all included.
            plugin.bypassParam->setValueNotifyingHost(block >= 4 && block < 8 ? 1.0f : 0.0f);
            setPlain(plugin, ids::ombraLink, (float)(block % 3));
            setPlain(plugin, ids::ombraThresholdA, (float)block * 0.5f);
            setPlain(plugin, ids::ombraMains, (float)(block % 3));
            setPlain(plugin, ids::ombraNoise, (float)(block % 2));
            // Armed only after the parameters are set, so what notifying the host costs is not
            // charged to the block.
            ArmedScope scope;
            if (block == 10)
                plugin.processBlockBypassed(buffer, midi);
            else
                plugin.processBlock(buffer, midi);
        }
        EXPECT_EQ(allocations.load(), 0);

        plugin.reset(); // the first block after a reset rebuilds the units' settings
        fill();
        {
            ArmedScope scope;
            plugin.processBlock(buffer, midi);
        }
        EXPECT_EQ(allocations.load(), 0);
    }
}

// A block must finish while the message thread is blocked holding the processor's callback
// lock (the lock prepare and reset take): so it neither takes that lock nor waits for the
// message thread. JUCE's wrappers take the callback lock themselves around processBlock.
TEST(RealTime, BlocksTakeNoLockThatOtherThreadsHold)
{
    // This thread is the message thread, and it stays blocked while the blocks run.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    OmbrathanePlugin plugin;
    plugin.prepareToPlay(48000, 256);

    std::promise<void> finished;
    auto done = finished.get_future();
    {
        // Taken before the thread starts, so the lock is held during all of its blocks.
        const juce::ScopedLock held(plugin.getCallbackLock());
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, 256);
                buffer.clear();
                juce::MidiBuffer midi;
                for (int block = 0; block < 20; ++block)
                {
                    // The first ten blocks run normally and the last ten with bypass on, which
                    // covers the change between them.
                    plugin.bypassParam->setValueNotifyingHost(block >= 10 ? 1.0f : 0.0f);
                    plugin.processBlock(buffer, midi);
                }
                finished.set_value();
            });
        const auto status = done.wait_for(std::chrono::seconds(10));
        EXPECT_EQ(status, std::future_status::ready) << "processBlock waited for a lock";
        audio.join();
    }
}

// A host may reset on its processing thread (VST3 does from setProcessing): the reset must
// allocate nothing, take no lock, and so finish while another thread holds the callback lock.
TEST(RealTime, ResetAllocatesNothingAndTakesNoLock)
{
    struct Row
    {
        double rate;
        juce::AudioChannelSet layout;
    };
    const Row rows[] = {
        {48000, juce::AudioChannelSet::stereo()},
        {44100, juce::AudioChannelSet::create5point1()},
        {96000, juce::AudioChannelSet::mono()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.layout.getDescription() + " " + juce::String(row.rate));
        OmbrathanePlugin plugin;
        ASSERT_TRUE(plugin.setChannelLayoutOfBus(true, 0, row.layout));
        ASSERT_TRUE(plugin.setChannelLayoutOfBus(false, 0, row.layout));
        plugin.prepareToPlay(row.rate, 256);
        juce::AudioBuffer<float> buffer(row.layout.size(), 256);
        juce::MidiBuffer midi;
        // The sine runs on across the four blocks, so the reset meets an instance that has been
        // processing sound.
        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(ch, i, 0.8f * std::sin(0.07f * (float)(block * 256 + i)));
            plugin.processBlock(buffer, midi);
        }

        allocations = 0;
        // Where the mutex calls are not wrapped this stays 0, and the second thread below is what
        // tests the lock.
        locks = 0;
        {
            ArmedScope scope;
            plugin.reset();
        }
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(locks.load(), 0);

        std::promise<void> finished;
        auto done = finished.get_future();
        // Declared outside the lock's scope so that the join comes after the release. A reset that
        // did wait for the lock can then finish, and the test fails instead of hanging.
        std::thread host;
        auto status = std::future_status::timeout;
        {
            const juce::ScopedLock held(plugin.getCallbackLock());
            host = std::thread(
                [&]
                {
                    plugin.reset();
                    finished.set_value();
                });
            status = done.wait_for(std::chrono::seconds(5));
        }
        host.join();
        EXPECT_EQ(status, std::future_status::ready) << "reset waited for the callback lock";
    }
}
