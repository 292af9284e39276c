// Realtime factor of the engine: seconds of audio processed per second of CPU time.
// Run: engine_bench [--benchmark_min_time=2]
#include "engine/MuLimiter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
void engineStereo(benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int block = static_cast<int>(state.range(0));

    brivane::MuLimiter limiter;
    limiter.prepare(juce::AudioChannelSet::stereo(), rate);
    limiter.latency = rate <= 60000.0 ? 51 : 0;
    limiter.prepareDelays(limiter.latency);
    for (size_t i = 0; i < limiter.groups.size(); ++i)
        if (!limiter.groups[i].lfe)
            limiter.units[i].prepare(limiter.groups[i].second < 0 ? 1 : 2,
                                     brivane::MuLimiter::groupSeedBase(static_cast<int32_t>(i)), rate);

    brivane::MuLimiter::Parameters parameters;
    parameters.toleranceSeed = parameters.noiseSeed = 0x5eed;

    // One second of a 1 kHz sine, copied in block by block (the engine works in place).
    std::vector<float> source(static_cast<size_t>(rate));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * (double)i / rate));
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* channels[] = {left.data(), right.data()};
    size_t position = 0;

    for (auto _ : state)
    {
        if (position + (size_t)block > source.size())
            position = 0;
        std::copy_n(source.begin() + (long)position, block, left.begin());
        std::copy_n(source.begin() + (long)position, block, right.begin());
        position += (size_t)block;
        limiter.process(channels, 2, block, parameters);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }

    const double audioSeconds = static_cast<double>(state.iterations()) * block / rate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(engineStereo)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
