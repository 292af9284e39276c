// Realtime factor of the engine: seconds of audio processed per second of CPU time.
// Run: engine_bench [--benchmark_min_time=2]
#include "engine/MuLimiter.h"
#include "engine/mu/HalfBand.h"
#include "engine/mu/ModelData.h"
#include "engine/mu/Tables.h"
#include "plugin/OmbrathanePlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// One second of pink noise at about -12 dBFS RMS (Kellet's economy filter on seeded white noise).
std::vector<float> pinkNoise(double rate)
{
    std::vector<float> out(static_cast<size_t>(rate));
    uint32_t state = 12345u;
    double b0 = 0, b1 = 0, b2 = 0, sumSquares = 0;
    for (auto& sample : out)
    {
        state = state * 1664525u + 1013904223u;
        const double white = static_cast<int32_t>(state) * 0x1.0p-31;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        const double pink = b0 + b1 + b2 + white * 0.1848;
        sample = static_cast<float>(pink);
        sumSquares += pink * pink;
    }
    const double gain = std::pow(10.0, -12.0 / 20.0) / std::sqrt(sumSquares / (double)out.size());
    for (auto& sample : out)
        sample = static_cast<float>(sample * gain);
    return out;
}

// Realtime factor (audio seconds per CPU second) of one instance on pink noise, with the
// threshold well into limiting; the counters also show the gain reduction reached.
void engine(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    constexpr int block = 512;

    brivane::MuLimiter limiter;
    // One channel and stereo are their own layouts, six channels 5.1, the rest discrete.
    limiter.prepare(channels == 1   ? juce::AudioChannelSet::mono()
                    : channels == 2 ? juce::AudioChannelSet::stereo()
                    : channels == 6 ? juce::AudioChannelSet::create5point1()
                                    : juce::AudioChannelSet::discreteChannels(channels),
                    rate);

    brivane::MuLimiter::Parameters parameters;
    parameters.toleranceSeed = parameters.noiseSeed = 0x5eed;
    parameters.thresholdA = parameters.thresholdB = 8.0f;
    parameters.inputA = parameters.inputB = 0.0f;

    const auto source = pinkNoise(rate);
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(block));
    std::vector<float*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    size_t position = 0;
    float gainReduction = 0.0f;

    for (auto _ : state)
    {
        if (position + block > source.size())
            position = 0;
        for (auto& b : buffers)
            std::copy_n(source.begin() + (long)position, block, b.begin());
        position += block;
        limiter.process(pointers.data(), channels, block, parameters);
        benchmark::ClobberMemory();
        gainReduction = std::max(gainReduction, limiter.takeReadings().gainReduction);
    }

    const double audioSeconds = static_cast<double>(state.iterations()) * block / rate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["peakGainReductionDb"] = gainReduction;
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

// The processor's reset, as a host's stop of processing calls it, with the block after it that
// puts the units at rest (argument 1), against a plain block (argument 0).
void processorReset(benchmark::State& state)
{
    const auto channels = static_cast<int>(state.range(0));
    const bool withReset = state.range(1) != 0;
    brivane::OmbrathanePlugin plugin;
    const auto layout = juce::AudioChannelSet::canonicalChannelSet(channels);
    plugin.setChannelLayoutOfBus(true, 0, layout);
    plugin.setChannelLayoutOfBus(false, 0, layout);
    plugin.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> buffer(channels, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        if (withReset)
            plugin.reset();
        buffer.clear();
        plugin.processBlock(buffer, midi);
        benchmark::ClobberMemory();
    }
}

// Descrambling the whole stored model data block, as the library does once when it loads.
void descrambleModelData(benchmark::State& state)
{
    namespace mu = brivane::mu;
    std::vector<std::uint64_t> out(mu::ModelData::doubleCount);
    for (auto _ : state)
    {
        mu::scrambleModelData(mu::detail::storedModelDataBase, mu::detail::storedModelData, out);
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

BENCHMARK(processorReset)
    ->ArgNames({"channels", "reset"})
    ->ArgsProduct({{2, 6}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(halfBandChain);
BENCHMARK(descrambleModelData)->Unit(benchmark::kMillisecond);
BENCHMARK(curveLookUp);
BENCHMARK(tubePair);
BENCHMARK(engine)
    ->ArgNames({"rate", "channels"})
    ->Args({44100, 2})
    ->Args({48000, 2})
    ->Args({96000, 2})
    ->Args({48000, 1})
    ->Args({48000, 6})
    ->Args({48000, 8})
    ->Args({48000, 16})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
