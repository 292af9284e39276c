#include "engine/mu/Unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brivane::mu
{
namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;

// Linear interpolation in a control taper; t is a control position in 0 .. n.
double interp(const double* table, double t, int n) noexcept
{
    const int i = std::min(static_cast<int>(t), n - 1);
    return table[i] + (table[i + 1] - table[i]) * (t - i);
}

double decibelsToGain(double db) noexcept
{
    return std::pow(10.0, db / 20.0);
}

void sanitise(Settings::Side& side) noexcept
{
    if (!std::isfinite(side.input))
        side.input = -4.0;
    if (!std::isfinite(side.threshold))
        side.threshold = 0.0;
    if (!std::isfinite(side.output))
        side.output = 0.0;
    if (!std::isfinite(side.balance))
        side.balance = 0.0;
    side.zero = std::isfinite(side.zero) ? std::clamp(side.zero, -12.8, 6.2) : 0.0;
}

bool sameBits(double a, double b) noexcept
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

bool usableRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0;
}
} // namespace

void Unit::prepare(int numChannels, uint32_t seedBase, double rate)
{
    noiseSeedBase = seedBase;
    sampleRate = rate;
    channels = numChannels < 2 ? 1 : 2;

    // A rate that is no rate leaves the unit unprepared: the engine passes its audio through.
    if (!usableRate(rate))
    {
        factor = 1;
        latency = 0;
        oversampledRate = 0;
        oversampledPeriod = 0;
        prepared = false;
        return;
    }

    factor = (settings.circuit.oversamplingSwitch > 0.5 && rate <= 60000.0) ? 4 : 1;
    oversampledRate = factor * rate;
    oversampledPeriod = 1.0 / oversampledRate;
    latency = factor == 4 ? oversampledLatency : 0;

    for (size_t s = 0; s < 2; ++s)
    {
        upLong[s].design();
        downLong[s].design();
        upShort[s].design();
        downShort[s].design();
    }
    pendingHalfRate = {0.0, 0.0};

    acquireTables(settings.circuit, sharedTables, tables);

    operatingPointDirty = {true, true};
    prepared = true;
    circuitDirty = true;

    applySettings(settings);
    jumpToTargets();
    updateSplitCoefficients(0);
    updateSplitCoefficients(1);
    reset();
}

void Unit::applySettings(const Settings& newSettings) noexcept
{
    settings = newSettings;
    sanitise(settings.sideA);
    sanitise(settings.sideB);

    const Circuit& k = settings.circuit;
    const bool circuitChanged = circuitDirty || std::memcmp(&k, &circuitCopy, sizeof(Circuit)) != 0;

    for (int s = 0; s < 2; ++s)
    {
        // Linked, side B follows side A's controls but keeps its own tolerance.
        const Settings::Side& c = (s == 0 || settings.link == 1) ? settings.sideA : settings.sideB;
        const Tolerance& tol = s == 0 ? settings.toleranceA : settings.toleranceB;

        double v = c.input < -20.0 ? 0.0 : (c.input > 0.0 ? 20.0 : c.input + 20.0);
        inputGainTarget[s] = decibelsToGain(interp(k.inputTaper, std::clamp(v, 0.0, 20.0), 20));

        v = c.output < -20.0 ? 0.0 : (c.output > 20.0 ? 20.0 : (c.output + 20.0) / 2.0);
        outputGainTarget[s] =
            decibelsToGain(interp(k.outputTaper, std::clamp(v, 0.0, 20.0), 20) + tol.outputOffsetDb);

        thresholdTarget[s] = interp(k.thresholdTaper, std::clamp(c.threshold, 0.0, 10.0), 10) *
                             decibelsToGain(tol.thresholdOffsetDb);

        timeIndex[s] = c.time < 1 ? 0 : std::min(c.time, 6) - 1;
        timingFactor[s] = tol.timingFactor;

        zeroVoltageTarget[s] = c.zero;
        // The balanced split and its target come with the operating point of the tube pair.
    }

    if (circuitChanged)
    {
        // Smoothing and the noise low-pass run at the host rate.
        smoothingCoefficient = 1.0 - std::exp(-1.0 / (k.smoothingTime * sampleRate));
        noiseCoefficient = std::exp(-twoPi * k.noiseCutoff / sampleRate);
        rectifier = Rectifier::fromCircuit(k);
        clipInverse = 1.0 / k.sideChainClip;
        circuitCopy = k;
    }

    applyLinkTransition();
    applyTimingNetworks();

    if (settings.noise)
    {
        // The one-pole low-pass lowers white noise power by (1 - g) / (1 + g); undo that.
        const double g = noiseCoefficient;
        noiseLevel = decibelsToGain(k.noiseLevelDb) / std::sqrt((1.0 - g) / (1.0 + g));
    }
    else
    {
        noiseLevel = 0.0;
    }

    humAmplitude = settings.mains >= 1 ? decibelsToGain(k.humLevelDb) * std::numbers::sqrt2 : 0.0;
    humIncrement = twoPi * (settings.mains == 1 ? 100.0 : 120.0) / sampleRate;

    circuitDirty = false;
}

void Unit::applyLinkTransition() noexcept
{
    const bool linked = isLinked();
    if (prepared && linked != wasLinked)
    {
        const Circuit& k = settings.circuit;
        const double cA = k.mainCapacitance[timeIndex[0]] * timingFactor[0];
        const double cB = k.mainCapacitance[timeIndex[1]] * timingFactor[1];
        const double pc = cA / (cA + cB);
        const double pt = timingFactor[0] / (timingFactor[0] + timingFactor[1]);
        if (linked)
        {
            const LinkFade fade = mergeSideChains(sideChain[0], sideChain[1], pc, pt);
            linkFadeCountdown = factor * linkFadeSteps;
            linkFadeDifference = {fade.differenceA, fade.differenceB};
        }
        else
        {
            splitSideChains(sideChain[0], sideChain[1], pc, pt);
        }
    }
    wasLinked = linked;
}

void Unit::applyTimingNetworks() noexcept
{
    const Circuit& k = settings.circuit;
    const double T = oversampledPeriod;
    timing[0] =
        isLinked() ? TimingNetwork::linked(k, timeIndex[0], timingFactor[0], timeIndex[1], timingFactor[1], T)
                   : TimingNetwork::forPosition(k, timeIndex[0], timingFactor[0], T);
    timing[1] = TimingNetwork::forPosition(k, timeIndex[1], timingFactor[1], T);
}

void Unit::sideChainStep(int side, const double* drives, int count, double gridCurrent) noexcept
{
    const auto s = static_cast<size_t>(side);
    advanceSideChain(sideChain[s], timing[s], rectifier, drives, count, gridCurrent, oversampledPeriod);
}

void Unit::jumpToTargets() noexcept
{
    inputGain = inputGainTarget;
    outputGain = outputGainTarget;
    threshold = thresholdTarget;
    zeroVoltage = zeroVoltageTarget;
    split = splitTarget;
}

void Unit::smoothControls() noexcept
{
    const double c = smoothingCoefficient;
    for (int s = 0; s < 2; ++s)
    {
        inputGain[s] += (inputGainTarget[s] - inputGain[s]) * c;
        outputGain[s] += (outputGainTarget[s] - outputGain[s]) * c;
        threshold[s] += (thresholdTarget[s] - threshold[s]) * c;
        zeroVoltage[s] += (zeroVoltageTarget[s] - zeroVoltage[s]) * c;
        if (!sameBits(split[s], splitTarget[s]))
        {
            double v = split[s] + (splitTarget[s] - split[s]) * c;
            if (std::abs(splitTarget[s] - v) < 1e-9)
                v = splitTarget[s];
            split[s] = v;
            updateSplitCoefficients(s);
        }
    }
}

void Unit::updateSplitCoefficients(int) noexcept
{
    // The tube stage's split-dependent coefficients come with the circuit step.
}

std::array<double, 2> Unit::step(double inA, double inB) noexcept
{
    // INTERIM: transparent until the circuit step lands.
    return {inA, channels == 2 ? inB : 0.0};
}

std::array<double, 2> Unit::oversampledSample(double inA, double inB) noexcept
{
    const std::array<double, 2> in{inA, inB};
    // Four oversampled samples per side, in time order.
    std::array<std::array<double, 4>, 2> up{};
    for (int s = 0; s < channels; ++s)
    {
        const auto i = static_cast<size_t>(s);
        const HalfBandLong::Output half = upLong[i].upsample(in[i]);
        const HalfBandShort::Output first = upShort[i].upsample(half.u0);
        const HalfBandShort::Output second = upShort[i].upsample(half.u1);
        up[i] = {first.y0, first.y1, second.y0, second.y1};
    }

    std::array<std::array<double, 4>, 2> stepped{};
    for (size_t k = 0; k < 4; ++k)
    {
        const std::array<double, 2> out = step(up[0][k], up[1][k]);
        stepped[0][k] = out[0];
        stepped[1][k] = out[1];
    }

    std::array<double, 2> out{0.0, 0.0};
    for (int s = 0; s < channels; ++s)
    {
        const auto i = static_cast<size_t>(s);
        const double d1 = downShort[i].downsample(stepped[i][0], stepped[i][1]);
        const double d2 = downShort[i].downsample(stepped[i][2], stepped[i][3]);
        out[i] = downLong[i].downsample(pendingHalfRate[i], d1);
        pendingHalfRate[i] = d2;
    }
    return out;
}

void Unit::resetOversampling() noexcept
{
    for (size_t s = 0; s < 2; ++s)
    {
        upLong[s].reset();
        downLong[s].reset();
        upShort[s].reset();
        downShort[s].reset();
    }
    pendingHalfRate = {0.0, 0.0};
}

float Unit::meterGainReduction(int side) const noexcept
{
    return static_cast<float>(tables->gainReductionDb(sideChain[static_cast<size_t>(side)].controlVoltage));
}

void Unit::reset() noexcept
{
    resetOversampling();
    sideChain = {};
    linkFadeCountdown = 0;

    humPhase = 0.0;
    noiseLowPass = {0.0, 0.0};
    noiseState = {noiseSeedBase, noiseSeedBase ^ 0x8e9ba8a8u};

    const int32_t target = blendTarget();
    blendPosition = target;
    blendRing.fill(target);
    blendWriteIndex = 0;
    blendCountdown = 0;
}

} // namespace brivane::mu
