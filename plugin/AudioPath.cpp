#include "plugin/OmbrathanePlugin.h"

#include <cmath>

namespace brivane
{
namespace
{
constexpr int32_t maxChannels = MuLimiter::maxChannels;
constexpr double crossfadeSeconds = 0.01;
} // namespace

// The host may prepare from another thread than the audio callback, so the engine and the dry
// path are rebuilt under the callback lock that JUCE's wrappers hold around processBlock.
void OmbrathanePlugin::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    {
        const juce::ScopedLock callbackLock(getCallbackLock());

        limiter.prepare(getChannelLayoutOfBus(true, 0), sampleRate);

        const auto channels = juce::jmax(1, getTotalNumInputChannels());
        dryDelays.resize((size_t)channels);
        for (auto& line : dryDelays)
            line.prepare(limiter.getLatency());

        dryBuffer.setSize(channels, juce::jmax(1, maximumExpectedSamplesPerBlock));

        // A rate that is no rate must not turn the mix into not-a-number: fade at once.
        const auto step = 1.0 / (sampleRate * crossfadeSeconds);
        bypassMixStep = std::isfinite(step) && step > 0.0 ? (float)step : 1.0f;
        bypassMix = bypassParam->get() ? 1.0f : 0.0f;
    }

    // Outside the lock: the wrapper's listeners may wait for the message thread.
    setLatencySamples(limiter.getLatency());
}

// VST3 calls this from setProcessing, which may run on the processing thread but never during a
// block: the prepared engine and dry path go back to rest in place, with no allocation and no
// lock (the callback lock may be held by a preparation on the message thread).
void OmbrathanePlugin::reset()
{
    limiter.reset();
    for (auto& line : dryDelays)
        line.clear();
}

bool OmbrathanePlugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto channels = input.size();
    return input == output && channels >= 1 && channels <= maxChannels;
}

//==============================================================================
void OmbrathanePlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock(buffer, bypassParam->get());
}

void OmbrathanePlugin::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    renderBlock(buffer, true);
}

MuLimiter::Parameters OmbrathanePlugin::engineParameters() const noexcept
{
    MuLimiter::Parameters record;
    record.inputA = inputParams[0]->get();
    record.thresholdA = thresholdParams[0]->get();
    record.timeA = timeParams[0]->get() + 1;
    record.outputA = outputParams[0]->get();
    record.balanceA = balanceParams[0]->get();
    record.zeroA = zeroParams[0]->get();
    record.inputB = inputParams[1]->get();
    record.thresholdB = thresholdParams[1]->get();
    record.timeB = timeParams[1]->get() + 1;
    record.outputB = outputParams[1]->get();
    record.balanceB = balanceParams[1]->get();
    record.zeroB = zeroParams[1]->get();
    record.link = linkParam->get();
    record.mains = mainsParam->get();
    record.noise = noiseParam->get();
    record.toleranceSeed = record.noiseSeed = seed.load(std::memory_order_relaxed);
    return record;
}

void OmbrathanePlugin::renderBlock(juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto record = engineParameters();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (dryBuffer.getNumSamples() == 0)
    {
        limiter.process(buffer.getArrayOfWritePointers(), numChannels, numSamples, record);
        return;
    }

    if (numSamples == 0)
        return;

    const auto dryChannels =
        juce::jmin(dryBuffer.getNumChannels(), numChannels, (int)dryDelays.size(), maxChannels);
    const auto target = bypassed ? 1.0f : 0.0f;
    const auto copyDry = bypassed && dryChannels > 0;
    const auto chunkCapacity = dryBuffer.getNumSamples();
    const auto pointerChannels = juce::jmin(numChannels, maxChannels);

    for (int start = 0; start < numSamples;)
    {
        const auto length = juce::jmin(numSamples - start, chunkCapacity);

        std::array<float*, maxChannels> channels{};
        for (int ch = 0; ch < pointerChannels; ++ch)
            channels[(size_t)ch] = buffer.getWritePointer(ch, start);

        for (int ch = 0; ch < dryChannels; ++ch)
        {
            auto* dry = dryBuffer.getWritePointer(ch);
            std::copy_n(channels[(size_t)ch], length, dry);
            dryDelays[(size_t)ch].process(dry, length);
        }

        limiter.process(channels.data(), numChannels, length, record);

        if (bypassMix != target)
        {
            for (int i = 0; i < length; ++i)
            {
                bypassMix = target > bypassMix ? juce::jmin(bypassMix + bypassMixStep, target)
                                               : juce::jmax(bypassMix - bypassMixStep, target);
                for (int ch = 0; ch < dryChannels; ++ch)
                {
                    auto& out = channels[(size_t)ch][i];
                    out += (dryBuffer.getReadPointer(ch)[i] - out) * bypassMix;
                }
            }
        }
        else if (copyDry)
        {
            for (int ch = 0; ch < dryChannels; ++ch)
                std::copy_n(dryBuffer.getReadPointer(ch), length, channels[(size_t)ch]);
        }

        start += length;
    }
}
} // namespace brivane
