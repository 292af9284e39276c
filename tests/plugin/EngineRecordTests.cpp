// What the processor hands the engine. Every host parameter, set as a host sets it (a normalised
// value), must land in its own field of the engine's control record as the plain value of its
// range; and the engine's units must take each side's controls from the side the link mode names.
#include "PluginTestSupport.h"
#include "support/EngineInternals.h"
#include "support/UnitInternals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace brivane;
using namespace brivane::testing;

namespace
{
using Record = MuLimiter::Parameters;

// The record a fresh processor hands over: every parameter at its default, the time-constant
// position one above its index, both seeds the instance's seed.
Record defaultRecord(int64_t seed)
{
    Record r;
    r.inputA = r.inputB = -4.0f;
    r.thresholdA = r.thresholdB = 5.0f;
    r.timeA = r.timeB = 2;
    r.outputA = r.outputB = 0.0f;
    r.balanceA = r.balanceB = 0.0f;
    r.zeroA = r.zeroB = 0.0f;
    r.link = 1;
    r.mains = 0;
    r.noise = false;
    r.toleranceSeed = r.noiseSeed = seed;
    return r;
}

void expectRecord(const Record& got, const Record& want)
{
    struct FloatField
    {
        const char* name;
        float Record::*field;
    };
    // Interval snapping leaves inner values a rounding away from the decimal; the ends are exact.
    for (const FloatField f : {FloatField{"inputA", &Record::inputA},
                               {"thresholdA", &Record::thresholdA},
                               {"outputA", &Record::outputA},
                               {"balanceA", &Record::balanceA},
                               {"zeroA", &Record::zeroA},
                               {"inputB", &Record::inputB},
                               {"thresholdB", &Record::thresholdB},
                               {"outputB", &Record::outputB},
                               {"balanceB", &Record::balanceB},
                               {"zeroB", &Record::zeroB}})
        EXPECT_NEAR(got.*f.field, want.*f.field, 1e-5f) << f.name;
    EXPECT_EQ(got.timeA, want.timeA);
    EXPECT_EQ(got.timeB, want.timeB);
    EXPECT_EQ(got.link, want.link);
    EXPECT_EQ(got.mains, want.mains);
    EXPECT_EQ(got.noise, want.noise);
    EXPECT_EQ(got.toleranceSeed, want.toleranceSeed);
    EXPECT_EQ(got.noiseSeed, want.noiseSeed);
}

struct Rig
{
    OmbrathanePlugin plugin;
    juce::MidiBuffer midi;

    explicit Rig(double rate = 48000.0, int block = 64) { plugin.prepareToPlay(rate, block); }

    void set(const juce::Identifier& id, float normalised)
    {
        parameterFor(plugin, id).setValueNotifyingHost(normalised);
    }

    void silentBlock()
    {
        juce::AudioBuffer<float> buffer(2, 16);
        buffer.clear();
        plugin.processBlock(buffer, midi);
    }

    const Record& record() const { return EngineInternals::previousParameters(plugin.limiter); }
    const mu::Unit& unit() { return EngineInternals::units(plugin.limiter)[0]; }
};

// One host setting: a parameter at a normalised value, and the record fields it must give.
struct RecordRow
{
    std::string what;
    const juce::Identifier& id;
    float normalised;
    std::function<void(Record&)> expect;
};

std::vector<RecordRow> recordRows()
{
    std::vector<RecordRow> rows;
    struct SideFields
    {
        const char* letter;
        float Record::*input;
        float Record::*threshold;
        int32_t Record::*time;
        float Record::*output;
        float Record::*balance;
        float Record::*zero;
    };
    const SideFields sides[2] = {
        {"A", &Record::inputA, &Record::thresholdA, &Record::timeA, &Record::outputA, &Record::balanceA,
         &Record::zeroA},
        {"B", &Record::inputB, &Record::thresholdB, &Record::timeB, &Record::outputB, &Record::balanceB,
         &Record::zeroB},
    };
    for (size_t s = 0; s < 2; ++s)
    {
        const SideFields& f = sides[s];
        const ids::ChannelIds& id = ids::channelIds[s];
        const auto plain = [&](const char* name, const juce::Identifier& param, float Record::*field,
                               float normalised, float value)
        {
            rows.push_back({std::string(name) + " " + f.letter + " at " + std::to_string(normalised), param,
                            normalised, [field, value](Record& r) { r.*field = value; }});
        };
        // Input gain: -20 to 0 dB in whole decibels.
        plain("input", id.input, f.input, 0.0f, -20.0f);
        plain("input", id.input, f.input, 1.0f, 0.0f);
        plain("input", id.input, f.input, 0.5f, -10.0f);
        plain("input", id.input, f.input, 0.82f, -4.0f); // -3.6 dB snaps to the whole decibel
        // Threshold: 0 to 10, continuous.
        plain("threshold", id.threshold, f.threshold, 0.0f, 0.0f);
        plain("threshold", id.threshold, f.threshold, 1.0f, 10.0f);
        plain("threshold", id.threshold, f.threshold, 0.37f, 3.7f);
        // Output: -20 to +20 dB, continuous.
        plain("output", id.output, f.output, 0.0f, -20.0f);
        plain("output", id.output, f.output, 1.0f, 20.0f);
        plain("output", id.output, f.output, 0.5625f, 2.5f);
        // Balance: -10 to 10 in tenths.
        plain("balance", id.balance, f.balance, 0.0f, -10.0f);
        plain("balance", id.balance, f.balance, 1.0f, 10.0f);
        plain("balance", id.balance, f.balance, 0.37f, -2.6f);
        // Zero: -12.8 to 6.2 V in tenths, handed over as it stands (the panel shows it less 6.2).
        plain("zero", id.zero, f.zero, 0.0f, -12.8f);
        plain("zero", id.zero, f.zero, 1.0f, 6.2f);
        plain("zero", id.zero, f.zero, 0.5f, -3.3f);
        plain("zero", id.zero, f.zero, 0.2f, -9.0f);
        // Time constant: index 0 to 5 on the host, position 1 to 6 in the record; a value between
        // two indices is held at the nearer one.
        const auto time = [&](float normalised, int32_t position)
        {
            rows.push_back({std::string("time ") + f.letter + " at " + std::to_string(normalised), id.time,
                            normalised, [field = f.time, position](Record& r) { r.*field = position; }});
        };
        for (int32_t index = 0; index <= 5; ++index)
            time((float)index / 5.0f, index + 1);
        time(0.45f, 3);
        time(0.55f, 4);
    }
    const auto choice = [&](const char* name, const juce::Identifier& param, int32_t Record::*field,
                            float normalised, int32_t value)
    {
        rows.push_back({std::string(name) + " at " + std::to_string(normalised), param, normalised,
                        [field, value](Record& r) { r.*field = value; }});
    };
    // Link: 0 left/right, 1 linked, 2 lateral/vertical; mains: off, 100 Hz, 120 Hz.
    choice("link", ids::ombraLink, &Record::link, 0.0f, 0);
    choice("link", ids::ombraLink, &Record::link, 0.5f, 1);
    choice("link", ids::ombraLink, &Record::link, 1.0f, 2);
    choice("link", ids::ombraLink, &Record::link, 0.2f, 0);
    choice("mains", ids::ombraMains, &Record::mains, 0.0f, 0);
    choice("mains", ids::ombraMains, &Record::mains, 0.5f, 1);
    choice("mains", ids::ombraMains, &Record::mains, 1.0f, 2);
    choice("mains", ids::ombraMains, &Record::mains, 0.8f, 2);
    rows.push_back({"noise on", ids::ombraNoise, 1.0f, [](Record& r) { r.noise = true; }});
    rows.push_back({"noise off", ids::ombraNoise, 0.0f, [](Record&) {}});
    // Bypass only chooses the crossfade's target: the record does not see it.
    rows.push_back({"bypass on", ids::bypass, 1.0f, [](Record&) {}});
    return rows;
}
} // namespace

// Each row sets one parameter alone, from the defaults, and the record must differ from the
// defaults' record in that row's field only: a parameter read into the wrong field, a wrong end
// of a range or a position off by one shows in the row that names it.
TEST(EngineRecord, EveryParameterReachesItsOwnFieldAtEveryEndAndPosition)
{
    Rig rig;
    rig.silentBlock();
    const int64_t seed = rig.plugin.getSeed();
    {
        SCOPED_TRACE("fresh");
        expectRecord(rig.record(), defaultRecord(seed));
    }
    for (const RecordRow& row : recordRows())
    {
        SCOPED_TRACE(row.what);
        rig.set(row.id, row.normalised);
        rig.silentBlock();
        Record want = defaultRecord(seed);
        row.expect(want);
        expectRecord(rig.record(), want);
        auto& parameter = parameterFor(rig.plugin, row.id);
        parameter.setValueNotifyingHost(parameter.getDefaultValue());
    }
    // The seed a loaded state restores feeds both seeds of the record.
    setSeed(rig.plugin, 0x0123456789abcdefLL);
    rig.silentBlock();
    SCOPED_TRACE("seed");
    expectRecord(rig.record(), defaultRecord(0x0123456789abcdefLL));
}

namespace
{
// Two sides set apart on every control, each at an end of its range (normalised 0 or 1; time
// index 4 is position 5).
struct SideSetting
{
    float input, threshold, time, output, balance, zero; // normalised
};
constexpr SideSetting settingA{1.0f, 1.0f, 0.8f, 0.0f, 1.0f, 1.0f}; // 0 dB, 10, 5, -20 dB, +10, 6.2 V
constexpr SideSetting settingB{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; // -20 dB, 0, 1, +20 dB, -10, -12.8 V

// The targets those ends give, from the control tapers of the circuit constants: input gain at
// 0 and -20 dB, output gain at -20 and +20 dB, threshold at 10 and 0. The zero control's ends
// arrive as floats: 6.2 a little under the clamp, -12.8 a little over it and so clamped.
struct SideTargets
{
    double inputDb, outputDb, threshold, zero, balance;
    int32_t timeIndex;
    double capacitance, resistance, branch1Resistance; // of the position, before the tolerance
};
const SideTargets targetsA{-0.017, -19.665, 1.0, (double)6.2f, 10.0, 4, 4e-6, 220000, 100000};
const SideTargets targetsB{-19.842, 19.976, 0.0053708126, -12.8, -10.0, 0, 2e-6, 51900, 0};

void apply(Rig& rig, const ids::ChannelIds& id, const SideSetting& s)
{
    rig.set(id.input, s.input);
    rig.set(id.threshold, s.threshold);
    rig.set(id.time, s.time);
    rig.set(id.output, s.output);
    rig.set(id.balance, s.balance);
    rig.set(id.zero, s.zero);
}

struct LinkMode
{
    const char* name;
    float normalised;
    int32_t link;
};
constexpr LinkMode linkModes[] = {{"Left/Right", 0.0f, 0}, {"Linked", 0.5f, 1}, {"Lat/Vert", 1.0f, 2}};

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}
} // namespace

// With different controls on A and B, side A always takes A's; side B takes B's in Left/Right and
// Lat/Vert and A's only when Linked (with its own tolerance), and only then does side A's side
// chain hold both sides' timing components.
TEST(EngineRecord, EachSideFollowsItsOwnControlsAndOnlyLinkedMakesBFollowA)
{
    constexpr int64_t seed = 0x5eed;
    for (const LinkMode& mode : linkModes)
    {
        SCOPED_TRACE(mode.name);
        Rig rig;
        setSeed(rig.plugin, seed);
        apply(rig, ids::channelIds[0], settingA);
        apply(rig, ids::channelIds[1], settingB);
        rig.set(ids::ombraLink, mode.normalised);
        rig.silentBlock();
        ASSERT_EQ(rig.record().link, mode.link);

        const mu::Unit& unit = rig.unit();
        const auto& controls = UnitInternals::controls(unit);
        const double T = 1.0 / (4 * 48000.0);
        const mu::Tolerance tolerances[2] = {mu::Tolerance::fromSeed(seed, 0),
                                             mu::Tolerance::fromSeed(seed, 1)};
        const bool linked = mode.link == 1;
        for (size_t s = 0; s < 2; ++s)
        {
            SCOPED_TRACE(s == 0 ? "side A" : "side B");
            const SideTargets& want = (s == 0 || linked) ? targetsA : targetsB;
            const mu::Tolerance& tol = tolerances[s];
            EXPECT_NEAR(controls.inputGainTarget[s], std::pow(10.0, want.inputDb / 20.0), 1e-12);
            EXPECT_NEAR(controls.outputGainTarget[s],
                        std::pow(10.0, (want.outputDb + tol.outputOffsetDb) / 20.0), 1e-12);
            EXPECT_NEAR(controls.thresholdTarget[s],
                        want.threshold * std::pow(10.0, tol.thresholdOffsetDb / 20.0), 1e-12);
            EXPECT_NEAR(controls.zeroVoltageTarget[s], want.zero, 1e-12);
            EXPECT_NEAR(controls.splitTarget[s] - UnitInternals::balancedSplit(unit)[s],
                        0.64760696 * 0.05 * want.balance, 1e-12);
            EXPECT_EQ(UnitInternals::timeIndex(unit)[s], want.timeIndex);

            // Linked, side A's network holds both sides' components in parallel; side B's is
            // always its own.
            const mu::TimingNetwork& n = UnitInternals::timing(unit)[s];
            if (linked && s == 0)
            {
                const double sum = tolerances[0].timingFactor + tolerances[1].timingFactor;
                EXPECT_NEAR(n.c, want.capacitance * sum, 1e-18);
                EXPECT_NEAR(n.gMain, 2.0 / want.resistance, 1e-15);
                EXPECT_NEAR(n.g1, 1.0 / (T / 2 / (8e-6 * sum) + want.branch1Resistance / 2), 1e-15);
            }
            else
            {
                EXPECT_NEAR(n.c, want.capacitance * tol.timingFactor, 1e-18);
                EXPECT_NEAR(n.gMain, 1.0 / want.resistance, 1e-15);
                EXPECT_EQ(n.branch1, want.branch1Resistance > 0);
                if (n.branch1)
                    EXPECT_NEAR(n.g1, 1.0 / (T / 2 / (8e-6 * tol.timingFactor) + want.branch1Resistance),
                                1e-15);
            }
            EXPECT_FALSE(n.branch2);
        }
    }
}

// The same split heard: A at threshold 10 limits a loud tone, B at threshold 0 does not. Left
// tone full, right tone half, both in phase. Left/Right and Lat/Vert leave B without reduction;
// Linked, B's grid bias follows A's control voltage, so B comes out reduced as A is, at half A's
// level.
TEST(EngineRecord, OnlyLinkedLetsSideAsSideChainReduceSideB)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    for (const LinkMode& mode : linkModes)
    {
        SCOPED_TRACE(mode.name);
        Rig rig(rate, block);
        setSeed(rig.plugin, 0x5eed);
        rig.set(ids::ombraInputA, 1.0f);     // 0 dB
        rig.set(ids::ombraThresholdA, 1.0f); // 10
        rig.set(ids::ombraInputB, 1.0f);     // 0 dB
        rig.set(ids::ombraThresholdB, 0.0f); // 0
        rig.set(ids::ombraTimeA, 0.0f);      // position 1, the fastest
        rig.set(ids::ombraTimeB, 0.0f);
        rig.set(ids::ombraLink, mode.normalised);

        const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
        const int blocks = (int)(0.5 * rate) / block;
        double sumA = 0, sumB = 0;
        int counted = 0;
        MuLimiter::Readings last{};
        for (int k = 0; k < blocks; ++k)
        {
            juce::AudioBuffer<float> buffer(2, block);
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.7f * (float)std::sin(w * (k * block + i));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, 0.5f * x);
            }
            rig.plugin.processBlock(buffer, rig.midi);
            last = rig.plugin.limiter.takeReadings();
            if (k >= blocks - 40) // the last 0.2 s, long after the attack
            {
                for (int i = 0; i < block; ++i)
                {
                    sumA += buffer.getSample(0, i) * buffer.getSample(0, i);
                    sumB += buffer.getSample(1, i) * buffer.getSample(1, i);
                }
                ++counted;
            }
        }
        ASSERT_GT(counted, 0);
        const double aOverB = decibels(std::sqrt(sumA / sumB));
        EXPECT_GT(last.gainReductionA, 6.0f);
        if (mode.link == 1)
        {
            EXPECT_NEAR(last.gainReductionB, last.gainReductionA, 1e-6f);
            EXPECT_NEAR(aOverB, decibels(2.0), 1.0);
        }
        else
        {
            EXPECT_LT(last.gainReductionB, 0.5f);
            if (mode.link == 0)
                EXPECT_LT(aOverB, decibels(2.0) - 3.0); // A reduced, B not
        }
        printf("MEASURE %s GR A %.3f GR B %.3f A/B %.3f dB\n", mode.name, last.gainReductionA,
               last.gainReductionB, aOverB);
    }
}
