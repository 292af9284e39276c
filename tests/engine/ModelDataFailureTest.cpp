#include "engine/MuLimiter.h"
#include "engine/mu/ModelData.h"
#include "engine/mu/Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using brivane::MuLimiter;
using namespace brivane::mu;

// The engine prepared with the units' tables built from the given model data.
void prepareWith(MuLimiter& engine, std::span<const double> modelData)
{
    engine.prepare(juce::AudioChannelSet::stereo(), 48000.0, modelData);
}

std::vector<std::vector<float>> processTone(MuLimiter& engine)
{
    std::vector<std::vector<float>> data(2, std::vector<float>(512));
    for (int n = 0; n < 512; ++n)
        data[0][(size_t)n] = data[1][(size_t)n] = 0.5f * std::sin(0.05f * (float)n);
    float* channels[2] = {data[0].data(), data[1].data()};
    MuLimiter::Parameters p;
    p.thresholdA = p.thresholdB = 8.0f;
    engine.process(channels, 2, 512, p);
    return data;
}

// Model data that does not load (cut short, or with a section that claims more coefficients than
// it holds) gives no tables, so the engine passes audio through untouched instead of running
// the circuit on empty curves; the program's own data still works afterwards.
TEST(ModelDataFailure, LeavesTheEnginePassingAudioThroughUntouched)
{
    const auto good = ModelData::values();
    std::vector<double> corrupt(good.begin(), good.end());
    corrupt[6 + 5] = 1e9; // the first curve's coefficient count
    const std::vector<double> cutShort(good.begin(), good.begin() + (long)good.size() / 2);
    const std::vector<double> noCurves(good.begin(), good.begin() + 6);

    MuLimiter unprepared;
    const auto input = processTone(unprepared); // an engine without units leaves the tone as it is
    MuLimiter reference;
    prepareWith(reference, good);
    const auto processed = processTone(reference);
    ASSERT_NE(processed, input) << "the real data must change the sound";

    for (const std::vector<double>* bad :
         std::initializer_list<const std::vector<double>*>{&corrupt, &cutShort, &noCurves})
    {
        std::shared_ptr<const Tables> shared;
        const Tables* plain = nullptr;
        EXPECT_FALSE(acquireTables(Circuit{}, *bad, shared, plain));
        EXPECT_EQ(shared, nullptr);
        EXPECT_EQ(plain, nullptr);

        MuLimiter engine;
        prepareWith(engine, *bad);
        EXPECT_FALSE(engine.getUnits()[0].isPrepared());
        EXPECT_EQ(processTone(engine), input);
    }

    MuLimiter again;
    prepareWith(again, good);
    EXPECT_EQ(processTone(again), processed);
}
} // namespace
