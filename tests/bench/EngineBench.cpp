// Realtime factor of the engine: seconds of audio processed per second of CPU time.
// Run: engine_bench [--benchmark_min_time=2]
#include "engine/MuLimiter.h"
#include "engine/mu/HalfBand.h"
#include "engine/mu/Tables.h"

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
// One side's 4x round trip per host sample: up through both stages, down through both.
void halfBandChain(benchmark::State& state)
{
    brivane::mu::HalfBandLong upLong, downLong;
    brivane::mu::HalfBandShort upShort, downShort;
    upLong.design();
    downLong.design();
    upShort.design();
    downShort.design();
    double x = 0.25, pending = 0.0;
    for (auto _ : state)
    {
        const auto half = upLong.upsample(x);
        const auto first = upShort.upsample(half.u0);
        const auto second = upShort.upsample(half.u1);
        const double d1 = downShort.downsample(first.y0, first.y1);
        const double d2 = downShort.downsample(second.y0, second.y1);
        x = -0.5 * downLong.downsample(pending, d1) + 0.1;
        pending = d2;
        benchmark::DoNotOptimize(x);
    }
    state.counters["hostSamples"] =
        benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

std::shared_ptr<const brivane::mu::Tables> realTables()
{
    std::shared_ptr<const brivane::mu::Tables> shared;
    const brivane::mu::Tables* plain = nullptr;
    brivane::mu::acquireTables(brivane::mu::Circuit{}, shared, plain);
    return shared;
}

void curveLookUp(benchmark::State& state)
{
    const auto tables = realTables();
    const auto& curve = tables->curves[brivane::mu::Tables::plateCurve];
    double x = 1.0;
    for (auto _ : state)
    {
        const auto r = curve.valueAndSlope(x);
        benchmark::DoNotOptimize(r);
        x = x > 400.0 ? 1.0 : x + 0.37;
    }
}

void tubePair(benchmark::State& state)
{
    const auto tables = realTables();
    double grid = -2.0;
    for (auto _ : state)
    {
        const auto r = tables->evaluateTubes(1.0, grid, -grid - 4.0, 250.0, 240.0);
        benchmark::DoNotOptimize(r);
        grid = grid < -6.0 ? -2.0 : grid - 0.01;
    }
}
} // namespace

BENCHMARK(halfBandChain);
BENCHMARK(curveLookUp);
BENCHMARK(tubePair);
BENCHMARK(engineStereo)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
