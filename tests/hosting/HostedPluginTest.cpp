#include "HostedFormats.h"
#include "support/DamagedStates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
struct Format
{
    const char* name;
    const char* bundle;
};

void PrintTo(const Format& f, std::ostream* os)
{
    *os << f.name;
}

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(double rate, int block)
    {
        auto format = brivane::testing::makeFormat(GetParam().name, GetParam().bundle);
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, GetParam().bundle);
        if (found.isEmpty())
            return {};
        if (!isLv2())
            EXPECT_EQ(juce::File(found[0]->fileOrIdentifier), juce::File(GetParam().bundle));
        juce::String error;
        auto instance = format->createInstanceFromDescription(*found[0], rate, block, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        formats.push_back(std::move(format));
        return instance;
    }

    // Runs a few blocks so that hosts which read latency after a run see it.
    static void run(juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
    }

    static juce::AudioBuffer<float> testSignal(int samples, int channels = 2)
    {
        juce::AudioBuffer<float> b(channels, samples);
        juce::Random r(1234);
        for (int i = 0; i < samples; ++i)
        {
            b.setSample(0, i, 0.5f * std::sin(0.05f * (float)i));
            b.setSample(1, i, 0.25f * (r.nextFloat() - 0.5f));
            // Further channels: each its own level and pitch, so that a channel sent to the
            // wrong place or paired with the wrong partner changes the output.
            for (int ch = 2; ch < channels; ++ch)
                b.setSample(ch, i,
                            (0.1f + 0.05f * (float)ch) * std::sin(0.011f * (float)(ch + 1) * (float)i));
        }
        return b;
    }

    // The processor's own state block inside the host format's wrapping, so that a local
    // instance can take the hosted one's seed. Both wrappers store it in JUCE's base64 form.
    static juce::MemoryBlock innerState(juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock outer, inner;
        p.getStateInformation(outer);
        juce::String encoded;
        if (isLv2())
            encoded = outer.toString()
                          .fromFirstOccurrenceOf("StateString> \"", false, false)
                          .upToFirstOccurrenceOf("\"", false, false);
        else if (auto xml = juce::AudioProcessor::getXmlFromBinary(outer.getData(), (int)outer.getSize()))
            if (auto* component = xml->getChildByName("IComponent"))
                encoded = component->getAllSubText().trim();
        inner.fromBase64Encoding(encoded);
        return inner;
    }

    struct Difference
    {
        double worst = 0.0;  // largest sample difference
        double energy = 0.0; // of the second processor's output
    };

    // Feeds the same test signal through two processors, block by block.
    static Difference compareSideBySide(juce::AudioProcessor& a, juce::AudioProcessor& b, int block,
                                        int blocks)
    {
        const auto channels = a.getTotalNumInputChannels();
        const auto input = testSignal(block * blocks, channels);
        Difference d;
        for (int n = 0; n < blocks; ++n)
        {
            juce::AudioBuffer<float> one(channels, block), two(channels, block);
            for (int ch = 0; ch < channels; ++ch)
            {
                one.copyFrom(ch, 0, input, ch, n * block, block);
                two.copyFrom(ch, 0, input, ch, n * block, block);
            }
            run(a, one);
            run(b, two);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    d.worst =
                        std::max(d.worst, (double)std::abs(one.getSample(ch, i) - two.getSample(ch, i)));
                    d.energy += (double)two.getSample(ch, i) * two.getSample(ch, i);
                }
        }
        return d;
    }

    static bool isLv2() { return juce::String(GetParam().name) == "LV2"; }

    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
};

// The hosted parameter of the given name; LV2 lists its parameters in its own order and
// adds the lv2:enabled port, which JUCE's wrapper ties to the bypass parameter.
juce::AudioProcessorParameter* findByName(juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* q : p.getParameters())
        if (q->getName(64) == name)
            return q;
    return nullptr;
}

TEST_P(HostedPlugin, LoadsWithNameBusesAndParameters)
{
    auto p = load(48000.0, 512);
    ASSERT_NE(p, nullptr) << "could not load " << GetParam().bundle;
    EXPECT_EQ(p->getName(), "Ombrathane 670");
    EXPECT_EQ(p->getParameters().size(), isLv2() ? 17 : 16);
    EXPECT_EQ(p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(p->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(p->acceptsMidi());
}

TEST_P(HostedPlugin, ShowsTheProcessorsParameters)
{
    auto p = load(48000.0, 512);
    ASSERT_NE(p, nullptr);
    std::unique_ptr<juce::AudioProcessor> local(createPluginFilter());
    const auto& own = local->getParameters();
    for (int i = 0; i < own.size(); ++i)
    {
        const auto name = own[i]->getName(64);
        SCOPED_TRACE(name.toStdString());
        if (isLv2())
        {
            // LV2 carries plain values, not texts.
            auto* hosted = findByName(*p, name);
            ASSERT_NE(hosted, nullptr);
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(own[i]);
            ASSERT_NE(ranged, nullptr);
            EXPECT_EQ(hosted->getText(hosted->getValue(), 64).getFloatValue(),
                      ranged->convertFrom0to1(ranged->getValue()));
        }
        else
        {
            auto* hosted = p->getParameters()[i];
            EXPECT_EQ(hosted->getName(64), name);
            EXPECT_EQ(hosted->getText(hosted->getValue(), 64), own[i]->getText(own[i]->getValue(), 64));
            EXPECT_EQ(hosted->getText(0.75f, 64), own[i]->getText(0.75f, 64));
        }
    }
}

TEST_P(HostedPlugin, ReportsLatencyByRate)
{
    for (auto [rate, latency] : {std::pair{48000.0, 51}, std::pair{96000.0, 0}})
    {
        auto p = load(rate, 256);
        ASSERT_NE(p, nullptr);
        p->prepareToPlay(rate, 256);
        auto buffer = testSignal(256);
        run(*p, buffer);
        EXPECT_EQ(p->getLatencySamples(), latency) << "at " << rate;
        p->releaseResources();
    }
}

TEST_P(HostedPlugin, ProcessesLikeTheInProcessProcessor)
{
    constexpr int block = 256, blocks = 8;
    auto p = load(48000.0, block);
    ASSERT_NE(p, nullptr);
    std::unique_ptr<juce::AudioProcessor> local(createPluginFilter());
    // Component spread and noise follow each instance's seed: give the local one the hosted one's.
    const auto state = innerState(*p);
    ASSERT_GT(state.getSize(), 9u);
    local->setStateInformation(state.getData(), (int)state.getSize());
    p->prepareToPlay(48000.0, block);
    local->prepareToPlay(48000.0, block);

    const auto difference = compareSideBySide(*p, *local, block, blocks);
    EXPECT_LT(difference.worst, 1.0e-6);
    EXPECT_GT(difference.energy, 1.0); // the comparison is not between two silences
}

// A project saved in a host and opened again must sound the same, noise included: the host's
// state carries the values and the seed into a fresh instance.
TEST_P(HostedPlugin, SavedStateRestoresTheSoundInAFreshInstance)
{
    constexpr int block = 256, blocks = 6;
    const std::pair<const char*, float> settings[] = {
        {"Noise", 1.0f}, {"Threshold A", 0.8f}, {"Mains", 0.5f}, {"Output B", 0.6f}, {"AGC", 0.0f}};
    juce::AudioBuffer<float> silence(2, block);

    auto first = load(48000.0, block);
    ASSERT_NE(first, nullptr);
    first->prepareToPlay(48000.0, block);
    for (auto [name, value] : settings)
    {
        auto* parameter = findByName(*first, name);
        ASSERT_NE(parameter, nullptr) << name;
        parameter->setValueNotifyingHost(value);
    }
    silence.clear();
    run(*first, silence); // LV2 hands parameter changes over in a run
    juce::MemoryBlock saved;
    first->getStateInformation(saved);

    auto second = load(48000.0, block);
    ASSERT_NE(second, nullptr);
    second->prepareToPlay(48000.0, block);
    second->setStateInformation(saved.getData(), (int)saved.getSize());
    silence.clear();
    run(*second, silence);
    for (auto [name, value] : settings)
        EXPECT_NEAR(findByName(*second, name)->getValue(), findByName(*first, name)->getValue(), 1.0e-6)
            << name;

    const auto difference = compareSideBySide(*first, *second, block, blocks);
    EXPECT_EQ(difference.worst, 0.0);
}

// Surround layouts as a host asks for them: VST3 carries channels as speaker positions, in an
// order of its own that the wrapper maps to JUCE's, so the hosted instance must process each
// layout exactly as the processor does in-process, pairs included. Discrete channels have no
// VST3 speakers (JUCE gives a host that asks for more than eight channels by count a discrete
// set), and an LV2 plug-in's ports are fixed in its manifest: both are refused.
TEST_P(HostedPlugin, SurroundLayoutsAsTheProcessorServesThem)
{
    using Set = juce::AudioChannelSet;
    Set firstSixteenSpeakers; // what a VST3 host asking for 16 speakers in their own order sends
    for (auto type : {Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround, Set::rightSurround,
                      Set::leftCentre, Set::rightCentre, Set::centreSurround, Set::leftSurroundSide,
                      Set::rightSurroundSide, Set::topMiddle, Set::topFrontLeft, Set::topFrontCentre,
                      Set::topFrontRight, Set::topRearLeft})
        firstSixteenSpeakers.addChannel(type);

    const struct
    {
        Set set;
        bool vst3;
    } layouts[] = {
        {Set::create7point1point4(), true}, {Set::create9point1point6(), true}, {firstSixteenSpeakers, true},
        {Set::create7point1(), true},       {Set::discreteChannels(16), false},
    };
    constexpr int block = 256, blocks = 6;
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.set.getDescription().toStdString() + " " + std::to_string(layout.set.size()));
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(layout.set);
        buses.outputBuses.add(layout.set);

        auto p = load(48000.0, block);
        ASSERT_NE(p, nullptr);
        const bool carried = !isLv2() && layout.vst3;
        EXPECT_EQ(p->setBusesLayout(buses), carried);
        if (!carried)
        {
            EXPECT_EQ(p->getMainBusNumInputChannels(), 2); // as it was
            continue;
        }
        ASSERT_EQ(p->getMainBusNumInputChannels(), layout.set.size());
        ASSERT_EQ(p->getMainBusNumOutputChannels(), layout.set.size());

        std::unique_ptr<juce::AudioProcessor> local(createPluginFilter());
        ASSERT_TRUE(local->setBusesLayout(buses));
        const auto state = innerState(*p);
        local->setStateInformation(state.getData(), (int)state.getSize());
        p->prepareToPlay(48000.0, block);
        local->prepareToPlay(48000.0, block);

        const auto difference = compareSideBySide(*p, *local, block, blocks);
        EXPECT_LT(difference.worst, 1.0e-6);
        EXPECT_GT(difference.energy, 1.0);
    }
}

// JUCE's LV2 host answers a change of rate by saving the state, making a new instance, restoring
// the state into it and destroying the old one on the calling thread, while the plug-in's own
// message thread may still be delivering the tree push of the state restored before.
TEST_P(HostedPlugin, StateLoadsRateChangesAndDestructionRepeated)
{
    constexpr int block = 128;
    juce::MemoryBlock saved;
    {
        auto donor = load(48000.0, block);
        ASSERT_NE(donor, nullptr);
        donor->prepareToPlay(48000.0, block);
        findByName(*donor, "Threshold A")->setValueNotifyingHost(0.85f);
        findByName(*donor, "Mains")->setValueNotifyingHost(1.0f);
        juce::AudioBuffer<float> silence(2, block);
        silence.clear();
        run(*donor, silence);
        donor->getStateInformation(saved);
    }

    for (int instance = 0; instance < 20; ++instance)
    {
        auto p = load(48000.0, block);
        ASSERT_NE(p, nullptr);
        for (int round = 0; round < 15; ++round)
        {
            p->setStateInformation(saved.getData(), (int)saved.getSize());
            p->prepareToPlay(round % 2 == 0 ? 44100.0 : 48000.0, block);
            auto buffer = testSignal(block);
            run(*p, buffer);
            p->releaseResources();
        }
        auto buffer = testSignal(block);
        p->prepareToPlay(48000.0, block);
        run(*p, buffer); // LV2 parameters refresh in a run
        EXPECT_NEAR(findByName(*p, "Threshold A")->getValue(), 0.85f, 1.0e-6f) << instance;
        EXPECT_EQ(findByName(*p, "Mains")->getValue(), 1.0f) << instance;
        p->setStateInformation(saved.getData(), (int)saved.getSize());
    } // destroyed right after a load, its push perhaps still queued
}

// A state as a host hands it to a VST3 component and takes it back; it lives on the caller's stack.
class StateStream : public Steinberg::IBStream
{
public:
    StateStream() = default;
    explicit StateStream(const juce::MemoryBlock& block) : data(block) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 bytes, Steinberg::int32* read) override
    {
        const auto n = (Steinberg::int32)std::clamp<Steinberg::int64>(
            (Steinberg::int64)data.getSize() - position, 0, bytes);
        std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, (size_t)n);
        position += n;
        if (read != nullptr)
            *read = n;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 bytes,
                                        Steinberg::int32* written) override
    {
        data.setSize((size_t)position);
        data.append(buffer, (size_t)bytes);
        position += bytes;
        if (written != nullptr)
            *written = bytes;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 to, Steinberg::int32 mode,
                                       Steinberg::int64* at) override
    {
        const auto from = mode == kIBSeekSet   ? 0
                          : mode == kIBSeekCur ? position
                                               : (Steinberg::int64)data.getSize();
        position = std::clamp<Steinberg::int64>(from + to, 0, (Steinberg::int64)data.getSize());
        if (at != nullptr)
            *at = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* at) override
    {
        *at = position;
        return Steinberg::kResultTrue;
    }

    juce::MemoryBlock data;

private:
    Steinberg::int64 position = 0;
};

// Runs `job` on a thread of its own with a stack of the given size, as a host's loading thread.
void runWithStack(size_t stackBytes, std::function<void()> job)
{
    struct Runner : juce::Thread
    {
        Runner(size_t stack, std::function<void()> f) : juce::Thread("state loader", stack), job(std::move(f))
        {
        }
        void run() override { job(); }
        std::function<void()> job;
    } runner(stackBytes, std::move(job));
    ASSERT_TRUE(runner.startThread());
    runner.waitForThreadToExit(-1);
}

class HostedVst3State : public HostedPlugin
{
protected:
    // The processor's own block, without what the VST3 wrapper appends to it.
    static juce::MemoryBlock processorBlockOf(const juce::MemoryBlock& inner)
    {
        if (inner.getSize() < 9)
            return inner;
        const auto length = juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(inner.getData(), 4));
        return juce::MemoryBlock(inner.getData(), std::min<size_t>(inner.getSize(), 9 + (size_t)length));
    }

    // The host's state of `p` with `block` in place of the component's state.
    static juce::MemoryBlock hostStateCarrying(juce::AudioPluginInstance& p, const juce::MemoryBlock& block)
    {
        juce::MemoryBlock outer;
        p.getStateInformation(outer);
        auto xml = juce::AudioProcessor::getXmlFromBinary(outer.getData(), (int)outer.getSize());
        auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        if (component == nullptr)
            return {};
        component->deleteAllTextElements();
        component->addTextElement(block.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary(*xml, outer);
        return outer;
    }

    static std::vector<float> hostValuesOf(juce::AudioProcessor& p)
    {
        std::vector<float> values;
        for (auto* parameter : p.getParameters())
            values.push_back(parameter->getValue());
        return values;
    }

    static Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& p)
    {
        const auto* client = p.getVST3Client();
        return client != nullptr ? client->getIComponentPtr() : nullptr;
    }
};

// A deep nest crashed the host inside the component's setState, and a cut state was partly
// applied: loaded through JUCE's host on the message thread, and straight into the component on a
// thread with a 1 MB stack, such blocks change nothing and crash nothing, while a whole state
// still loads.
TEST_P(HostedVst3State, DamagedBlocksChangeNothing)
{
    constexpr int block = 256;
    juce::AudioBuffer<float> silence(2, block);
    auto donor = load(48000.0, block);
    ASSERT_NE(donor, nullptr);
    donor->prepareToPlay(48000.0, block);
    for (auto [name, value] : {std::pair{"Input Gain A", 0.3f},
                               {"Threshold A", 0.8f},
                               {"Time Constant B", 1.0f},
                               {"Zero B", 0.25f},
                               {"AGC", 0.0f},
                               {"Noise", 1.0f}})
        findByName(*donor, name)->setValueNotifyingHost(value);
    silence.clear();
    run(*donor, silence);
    const auto valid = processorBlockOf(innerState(*donor));

    auto p = load(48000.0, block);
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, block);
    const auto before = processorBlockOf(innerState(*p));
    const auto hostValues = hostValuesOf(*p);
    ASSERT_NE(before, valid);

    auto blocks = brivane::testing::cutsOf(valid);
    using brivane::testing::NestEnd;
    for (auto ending : {NestEnd::open, NestEnd::allClosed, NestEnd::oneEndTag})
        blocks.push_back(brivane::testing::wrapText(brivane::testing::deeplyNestedText(200000, ending)));

    const auto loadThroughHost = [&p](const juce::MemoryBlock& processorBlock)
    {
        const auto hostState = hostStateCarrying(*p, processorBlock);
        p->setStateInformation(hostState.getData(), (int)hostState.getSize());
    };
    int changedThroughHost = 0;
    for (const auto& damaged : blocks)
    {
        loadThroughHost(damaged);
        if (processorBlockOf(innerState(*p)) == before && hostValuesOf(*p) == hostValues)
            continue;
        ++changedThroughHost;
        loadThroughHost(before);
    }
    EXPECT_EQ(changedThroughHost, 0) << "of " << blocks.size();

    auto* component = componentOf(*p);
    ASSERT_NE(component, nullptr);
    int changedOnThread = 0;
    runWithStack(1 << 20,
                 [&]
                 {
                     for (const auto& damaged : blocks)
                     {
                         StateStream in(damaged), out;
                         component->setState(&in);
                         component->getState(&out);
                         if (processorBlockOf(out.data) == before)
                             continue;
                         ++changedOnThread;
                         StateStream original(before);
                         component->setState(&original);
                     }
                 });
    EXPECT_EQ(changedOnThread, 0) << "of " << blocks.size();

    runWithStack(1 << 20,
                 [&]
                 {
                     StateStream in(valid);
                     component->setState(&in);
                 });
    EXPECT_EQ(processorBlockOf(innerState(*p)), valid);
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostedVst3State, testing::Values(Format{"VST3", OMBRA_VST3_BUNDLE}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Bundles, HostedPlugin,
                         testing::Values(Format{"VST3", OMBRA_VST3_BUNDLE}, Format{"LV2", OMBRA_LV2_BUNDLE}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
