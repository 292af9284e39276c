/*
 * Runs audio through a simulated push-pull tube stage whose grid bias is lowered by a side chain
 * fed from its own output. prepare fixes the rates and tables, applySettings turns settings into
 * targets and coefficients, and reset puts the circuit at its rest state. process then encodes a
 * block, steps the circuit one or four times per sample, and decodes it with hum and noise added.
 * Inside a step the signal passes the input section, tube pair, winding and core, second resonance
 * and side chain; the control voltage and magnetizing current left behind feed the next step, so
 * the stages must keep this order.
 */
#include "engine/mu/Unit.h"

#include "engine/mu/Lanes.h"
#include "engine/mu/ModelData.h"
#include "engine/mu/TubeSolve.h"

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
    // Capping the index at n - 1 lets t = n use the last segment with a fraction of 1: for n = 20
    // and t = 20 it reads table[19] and table[20] and returns table[20]. The table therefore needs
    // n + 1 entries.
    const int i = std::min(static_cast<int>(t), n - 1);
    return table[i] + (table[i + 1] - table[i]) * (t - i);
}

// Amplitude gain, not power: 20 dB gives 10 and -20 dB gives 0.1.
double decibelsToGain(double db) noexcept
{
    return std::pow(10.0, db / 20.0);
}

// A not-a-number would pass through the range checks in applySettings, since its comparisons are
// false, and reach the integer cast in interp, where the result is undefined. The zero voltage is
// also clamped here because applySettings uses it as it stands.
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

// The rate becomes a divisor for the period and the filter designs, so zero and not-a-number are
// both turned away.
bool usableRate(double rate) noexcept
{
    return std::isfinite(rate) && rate > 0.0;
}
} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for any
// unit that holds it.
const Tables& Unit::defaultTables() noexcept
{
    static const Tables defaults;
    return defaults;
}

void Unit::prepare(int numChannels, uint32_t seedBase, double rate)
{
    prepare(numChannels, seedBase, rate, ModelData::values());
}

// Order matters: the rates come first because each filter design divides by them, then the flags
// that force a full recalculation, then applySettings, and last the rest state that depends on its
// targets. Call it again whenever the rate changes.
void Unit::prepare(int numChannels, uint32_t seedBase, double rate, std::span<const double> modelData)
{
    noise.noiseSeedBase = seedBase;
    sampleRate = rate;
    // Zero or a negative count is treated as one channel, and more than two as two.
    channels = numChannels < 2 ? 1 : 2;

    // A rate that is no rate, or model data that did not load, leaves the unit unprepared: the
    // engine passes its audio through rather than run the circuit on empty curves.
    if (!usableRate(rate) || !acquireTables(settings.circuit, modelData, sharedTables, tables))
    {
        // Factor 1 and latency 0 describe a plain pass-through, so values left from an earlier
        // successful prepare do not linger.
        factor = 1;
        latency = 0;
        oversampledRate = 0;
        oversampledPeriod = 0;
        prepared = false;
        return;
    }

    factor = oversamplingFactor(rate, settings.circuit);
    oversampledRate = factor * rate;
    oversampledPeriod = 1.0 / oversampledRate;
    latency = latencyForFactor(factor);

    oversampler.prepare();

    // The settings may be the same as before while the rate or the tables differ, which the
    // comparisons in applySettings cannot see; these flags make it redo the work anyway. prepared
    // must be set before that call, as the balance search is skipped without it.
    operatingPointDirty = {true, true};
    prepared = true;
    circuitDirty = true;

    const Circuit& k = settings.circuit;
    // Only designed here; applySettings hands the designs to the filters.
    designResonance(resonanceDesign1, k.resonance1Frequency, k.resonance1Quality, oversampledRate);
    designResonance(resonanceDesign2, k.resonance2Frequency, k.resonance2Quality, oversampledRate);

    applySettings(settings);
    restAtTargets();
}

// Works out smoothed targets for both sides and redoes the costly parts, the balance search,
// filters and core, only where their inputs changed. The per-side loop comes first because the
// core, the link transition and the timing networks read what it stores.
void Unit::applySettings(const Settings& newSettings) noexcept
{
    settings = newSettings;
    sanitise(settings.sideA);
    sanitise(settings.sideB);

    const Circuit& k = settings.circuit;
    // A byte comparison can at worst report a change that makes no difference, which costs a
    // needless redesign and nothing else.
    const bool circuitChanged = circuitDirty || std::memcmp(&k, &circuitCopy, sizeof(Circuit)) != 0;
    bool transformerChanged = false;

    for (int s = 0; s < 2; ++s)
    {
        // Linked, side B follows side A's controls but keeps its own tolerance.
        const Settings::Side& c = (s == 0 || settings.link == 1) ? settings.sideA : settings.sideB;
        const Tolerance& tol = s == 0 ? settings.toleranceA : settings.toleranceB;

        // Maps -20 .. 0 dB onto taper positions 0 .. 20, so an input of -4 reads position 16. The
        // taper holds decibels, hence the conversion after the lookup.
        double v = c.input < -20.0 ? 0.0 : (c.input > 0.0 ? 20.0 : c.input + 20.0);
        controls.inputGainTarget[s] = decibelsToGain(interp(k.inputTaper, std::clamp(v, 0.0, 20.0), 20));

        // The output control spans 40 dB over the same 20 segments, so 0 lands on position 10. The
        // side's tolerance is added in decibels before the conversion.
        v = c.output < -20.0 ? 0.0 : (c.output > 20.0 ? 20.0 : (c.output + 20.0) / 2.0);
        controls.outputGainTarget[s] =
            decibelsToGain(interp(k.outputTaper, std::clamp(v, 0.0, 20.0), 20) + tol.outputOffsetDb);

        // This taper holds plain factors rather than decibels, so the tolerance is converted and
        // multiplied in.
        controls.thresholdTarget[s] = interp(k.thresholdTaper, std::clamp(c.threshold, 0.0, 10.0), 10) *
                                      decibelsToGain(tol.thresholdOffsetDb);

        // Positions 1 .. 6 become indices 0 .. 5; 0 gives index 0 and 9 gives index 5.
        timeIndex[s] = c.time < 1 ? 0 : std::min(c.time, 6) - 1;
        timingFactor[s] = tol.timingFactor;

        // The tube factor sets how far the two tubes of the side differ.
        const double m = (tol.tubeFactor - 1.0) * 0.5 + k.tubeMismatch;
        // A tube factor of 1.2 with no circuit mismatch gives m = 0.1 and scales of 1.05 and 0.95
        // times tubeScale. The sum of the two scales stays at twice tubeScale.
        tubeCurrentScales[s] = {k.tubeScale * (1.0 + m / 2.0), k.tubeScale * (1.0 - m / 2.0)};
        gridOffsets[s] = {k.gridOffset / 2.0, -k.gridOffset / 2.0};

        controls.zeroVoltageTarget[s] = c.zero;

        const auto side = static_cast<size_t>(s);
        // The search repeats a full operating-point solve many times, so it runs only when the
        // tolerance or zero voltage differs from the copies of the last search, or when marked
        // dirty. It reads the tube scales and grid offsets set just above.
        if (prepared &&
            (operatingPointDirty[side] || std::memcmp(&tol, &toleranceCopy[side], sizeof(Tolerance)) != 0 ||
             !sameBits(controls.zeroVoltageTarget[s], zeroCopy[side])))
        {
            findBalancedSplit(s, k.biasVoltage + controls.zeroVoltageTarget[s]);
            toleranceCopy[side] = tol;
            zeroCopy[side] = controls.zeroVoltageTarget[s];
            operatingPointDirty[side] = false;
        }
        // The control moves the split away from the balanced point by at most half of
        // balanceRange: 10 * 0.05 = 0.5. The outer clamp keeps the split on the potentiometer.
        controls.splitTarget[s] = std::clamp(
            balancedSplit[side] + k.balanceRange * 0.05 * std::clamp(c.balance, -10.0, 10.0), 0.0, 1.0);

        const double l = tol.transformerFactor;
        if (circuitChanged || l != transformerFactorCopy[side])
        {
            // A larger transformer lowers the input corner and the side chain's first corner.
            const double parallelDivider = k.dividerR1 * k.dividerR2 / (k.dividerR1 + k.dividerR2);
            // This is the corner R / (2 pi L) of the coupling inductance against the two divider
            // resistors in parallel, with the inductance scaled by the transformer factor.
            inputHighPass[side].design(parallelDivider / (k.couplingInductance * twoPi * l), oversampledRate);
            sideChainHighPass1[side].design(tables->sideChainCorner() / l, oversampledRate);
            windingScale[side] = k.windingScaleBase * l;
            transformerFactorCopy[side] = l;
            // The core is updated once after the loop, when the winding scales of both sides are
            // known.
            transformerChanged = true;
        }
    }

    if (circuitChanged)
    {
        for (size_t side = 0; side < 2; ++side)
        {
            sideChainHighPass2[side].design(k.sideChainCorner2, oversampledRate);
            sideChainHighPass3[side].design(k.sideChainCorner3, oversampledRate);
        }
        resonance1.setCoefficients(resonanceDesign1);
        resonance2.setCoefficients(resonanceDesign2);
        // Undoes the input scale and the output trim, so secondResonance's result returns to the
        // level of the audio samples.
        outputNorm = 1.0 / (decibelsToGain(k.outputTrimDb) * k.inputScale);
        // The two halves of the winding couple slightly more and slightly less than 1; the factors
        // weight tube 1 and tube 2 wherever the currents meet the winding.
        asymmetry = {1.0 + k.windingAsymmetry, 1.0 - k.windingAsymmetry};
        dividerRatio = k.dividerR2 / (k.dividerR1 + k.dividerR2);
        // The trapezoidal conductance 2 C / T of the cathode capacitor, taken at the circuit's own
        // step rate.
        cathodeFactor = 2.0 * k.cathodeCapacitance * oversampledRate;
        // Smoothing and the noise low-pass run at the host rate.
        controls.smoothingCoefficient = 1.0 - std::exp(-1.0 / (k.smoothingTime * sampleRate));
        noise.noiseCoefficient = std::exp(-twoPi * k.noiseCutoff / sampleRate);
        rectifier = Rectifier::fromCircuit(k);
        clipInverse = 1.0 / k.sideChainClip;
        circuitCopy = k;
    }

    if (circuitChanged || transformerChanged)
    {
        // The winding scale divides values that the design supplies, so law and design go in
        // before the two scales.
        core.setLaw(tables->curves[Tables::magnetisationCurve]);
        core.setDesign(TransformerCore::design(k, oversampledPeriod));
        core.setWindingScale(0, windingScale[0]);
        core.setWindingScale(1, windingScale[1]);
    }

    // Both calls read the time positions and timing factors of the new settings, so they must
    // follow the loop above.
    applyLinkTransition();
    applyTimingNetworks();

    if (settings.noise)
    {
        // The one-pole low-pass lowers white noise power by (1 - g) / (1 + g); undo that.
        const double g = noise.noiseCoefficient;
        // For g = 0.5 the filter keeps 0.5 / 1.5 = 1/3 of the power, so the level is raised by the
        // square root of 3, about 1.73.
        noise.noiseLevel = decibelsToGain(k.noiseLevelDb) / std::sqrt((1.0 - g) / (1.0 + g));
    }
    else
    {
        noise.noiseLevel = 0.0;
    }

    // The factor sqrt(2) turns the level from the root mean square of a sine into its peak
    // amplitude.
    hum.humAmplitude = settings.mains >= 1 ? decibelsToGain(k.humLevelDb) * std::numbers::sqrt2 : 0.0;
    // The hum is at twice the mains frequency, 100 Hz for setting 1 and 120 Hz otherwise. The
    // increment is in radians per host sample, matching the one hum.next call per sample in
    // decodeRun.
    hum.humIncrement = twoPi * (settings.mains == 1 ? 100.0 : 120.0) / sampleRate;

    circuitDirty = false;
}

// Carries the side-chain state over when linking is switched, so the control voltage need not
// start from nothing. It acts only on a change, and only in a prepared unit.
void Unit::applyLinkTransition() noexcept
{
    const bool linked = isLinked();
    if (prepared && linked != wasLinked)
    {
        const Circuit& k = settings.circuit;
        const double cA = k.mainCapacitance[timeIndex[0]] * timingFactor[0];
        const double cB = k.mainCapacitance[timeIndex[1]] * timingFactor[1];
        // Side A's share of the joint capacitance: 2 and 6 units give 0.25. pt is the same kind of
        // share for the timing factors.
        const double pc = cA / (cA + cB);
        const double pt = timingFactor[0] / (timingFactor[0] + timingFactor[1]);
        if (linked)
        {
            const LinkFade fade = mergeSideChains(sideChain[0], sideChain[1], pc, pt);
            // Counted in circuit steps, so the fade lasts linkFadeSteps host samples whatever the
            // oversampling factor.
            linkFadeCountdown = factor * linkFadeSteps;
            linkFadeDifference = {fade.differenceA, fade.differenceB};
        }
        else
        {
            splitSideChains(sideChain[0], sideChain[1], pc, pt);
        }
    }
    // Updated in an unprepared unit too, so a switch made there is not taken for a transition
    // later.
    wasLinked = linked;
}

void Unit::applyTimingNetworks() noexcept
{
    const Circuit& k = settings.circuit;
    const double T = oversampledPeriod;
    // While linked, only side A's side chain is stepped, so its network combines both sides' time
    // positions. Side B's network is kept at its own position, ready for the moment the sides are
    // split.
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

// Jumping the controls comes first, as the split coefficients are made from the current split, and
// reset then solves and settles the tubes with those coefficients.
void Unit::restAtTargets() noexcept
{
    controls.jumpToTargets();
    updateSplitCoefficients(0);
    updateSplitCoefficients(1);
    reset();
}

// Called once per host sample before its circuit steps. The coefficients are remade only for a
// side whose split moved, because they depend on no other smoothed control.
void Unit::smoothControls() noexcept
{
    const std::array<bool, 2> splitMoved = controls.smooth();
    for (int s = 0; s < 2; ++s)
        if (splitMoved[static_cast<size_t>(s)])
            updateSplitCoefficients(s);
}

void Unit::updateSplitCoefficients(int side) noexcept
{
    splitCoefficients[static_cast<size_t>(side)] =
        SplitCoefficients::make(settings.circuit, controls.split[static_cast<size_t>(side)], cathodeFactor);
}

// One-pole high-pass from the bilinear transform, with the tangent placing the corner exactly. A
// corner at a quarter of the rate gives k = 1, gain 0.5 and pole 0. The corner must lie below half
// the rate. Callers multiply the input by gain before run, and the filter's state is left alone,
// so a redesign while running does not clear it.
void Unit::HighPass::design(double corner, double rate) noexcept
{
    const double k = std::tan(corner * std::numbers::pi / rate);
    gain = 1.0 / (1.0 + k);
    pole = (1.0 - k) / (1.0 + k);
}

void Unit::solveOperatingPoint(int side, double* x1, double* x2, double s, double bias) const noexcept
{
    const auto i = static_cast<size_t>(side);
    const TubeCurrents x =
        solveTubeOperatingPoint(settings.circuit, *tables, tubeCurrentScales[i], gridOffsets[i], s, bias);
    *x1 = x.x1;
    *x2 = x.x2;
}

// Finds the split at which both tubes draw the same rest current. Each trial split costs one
// Newton solve, up to 42 in all: two starting points and 40 secant steps. The balance control is
// added afterwards in applySettings.
void Unit::findBalancedSplit(int side, double bias) noexcept
{
    balancedSplit[static_cast<size_t>(side)] = secantBalancedSplit(
        [&](double p)
        {
            double x1 = 0, x2 = 0;
            solveOperatingPoint(side, &x1, &x2, p, bias);
            return x1 - x2;
        });
}

// Works in place: encoding finishes before decoding writes. At most maxOversampledBlock frames are
// handled and later ones stay as they were, so a caller must split longer buffers. b is read even
// with one channel and must point to length samples, but is then not written.
void Unit::process(float* a, float* b, int32_t length) noexcept
{
    length = std::min(length, maxOversampledBlock);
    if (length <= 0)
        return;
    Run run;
    encodeRun(a, b, length, run);
    // With any other factor each host sample is a single circuit step, and the output gain is
    // applied directly.
    if (factor == 4)
    {
        oversampledBlock(run.encodedA.data(), run.encodedB.data(), length, run.circuitA.data(),
                         run.circuitB.data());
    }
    else
    {
        for (int32_t n = 0; n < length; ++n)
        {
            const auto i = static_cast<size_t>(n);
            smoothControls();
            const std::array<double, 2> out = step(run.encodedA[i], run.encodedB[i]);
            run.circuitA[i] = out[0] * controls.outputGain[0];
            run.circuitB[i] = out[1] * controls.outputGain[1];
        }
    }
    decodeRun(run, a, b, length);
}

// One solve serves both units and takes a single set of tables and one plate constant, so these
// must match. Equal factors keep the steps in pace, and one channel each leaves a solver side for
// either unit. Other circuit values may differ, because they travel in each side's own lanes.
bool Unit::canRunSideBySide(const Unit& first, const Unit& second) noexcept
{
    return first.prepared && second.prepared && first.channels == 1 && second.channels == 1 &&
           first.factor == second.factor && first.tables == second.tables &&
           sameBits(first.settings.circuit.tubePlateConstant, second.settings.circuit.tubePlateConstant);
}

// Processes two one-channel units together so that their tube solves share one call. Call it only
// if canRunSideBySide holds for the pair. Each unit keeps its own controls, filters and side
// chain; only the TubeSolve is common.
void Unit::processSideBySide(Unit& first, float* a, Unit& second, float* b, int32_t length) noexcept
{
    length = std::min(length, maxOversampledBlock);
    if (length <= 0)
        return;
    Run one, two;
    // The one buffer of a single-channel unit serves as both inputs.
    first.encodeRun(a, a, length, one);
    second.encodeRun(b, b, length, two);
    Unit* const units[2] = {&first, &second};
    Run* const runs[2] = {&one, &two};
    if (first.factor == 4)
    {
        double up[2][4 * maxOversampledBlock], stepped[2][4 * maxOversampledBlock];
        double gains[2][maxOversampledBlock], silentGains[2][maxOversampledBlock];
        for (size_t u = 0; u < 2; ++u)
            units[u]->oversampler.upBlock(0, runs[u]->encodedA.data(), length, up[u]);
        for (int32_t n = 0; n < length; ++n)
        {
            // Controls move once per host sample and hold for its four circuit steps, in the same
            // order as oversampledBlock.
            first.smoothControls();
            second.smoothControls();
            for (int32_t k = 4 * n; k < 4 * n + 4; ++k)
            {
                const auto out = stepSideBySide(first, up[0][k], second, up[1][k]);
                stepped[0][k] = out[0];
                stepped[1][k] = out[1];
            }
            for (size_t u = 0; u < 2; ++u)
            {
                // The down filter runs after the whole loop, when the controls already stand at
                // the end of the block, so each sample's gain has to be recorded here.
                gains[u][n] = units[u]->controls.outputGain[0];
                silentGains[u][n] = units[u]->controls.outputGain[1];
            }
        }
        for (size_t u = 0; u < 2; ++u)
        {
            units[u]->oversampler.downBlock(0, stepped[u], length, gains[u], runs[u]->circuitA.data());
            // A product rather than a plain zero, to match what the silent second output of step
            // gives when scaled: the sign of zero, or a gain that is not a number, comes through
            // alike.
            for (int32_t n = 0; n < length; ++n)
                runs[u]->circuitB[static_cast<size_t>(n)] = 0.0 * silentGains[u][n];
        }
    }
    else
    {
        for (int32_t n = 0; n < length; ++n)
        {
            const auto i = static_cast<size_t>(n);
            first.smoothControls();
            second.smoothControls();
            const auto out = stepSideBySide(first, one.encodedA[i], second, two.encodedA[i]);
            for (size_t u = 0; u < 2; ++u)
            {
                runs[u]->circuitA[i] = out[u] * units[u]->controls.outputGain[0];
                runs[u]->circuitB[i] = 0.0 * units[u]->controls.outputGain[1];
            }
        }
    }
    first.decodeRun(one, a, a, length);
    second.decodeRun(two, b, b, length);
}

void Unit::encodeRun(const float* a, const float* b, int32_t length, Run& run) noexcept
{
    using Positions = LatVert::Ramp::Positions;
    const int32_t target = blendTarget();
    const bool steady = blend.isSteadyAt(target);
    for (int32_t n = 0; n < length; ++n)
    {
        const auto i = static_cast<size_t>(n);
        // Once the blend rests at its target, both positions are the target and the per-sample
        // advance is skipped.
        const Positions positions = steady ? Positions{target, target} : blend.advance(target, latency);
        // Kept for decodeRun, which must undo the encoding with the position that applied when the
        // delayed signal went in, not with the present one.
        run.delayed[i] = positions.delayed;
        const LatVert::Pair x = LatVert::encode(a[n], b[n], positions.current);
        run.encodedA[i] = x.first;
        run.encodedB[i] = x.second;
    }
}

void Unit::decodeRun(const Run& run, float* a, float* b, int32_t length) noexcept
{
    for (int32_t n = 0; n < length; ++n)
    {
        const auto i = static_cast<size_t>(n);
        // Decode with the position the signal had when it entered the circuit.
        const LatVert::Pair decoded = LatVert::decode(run.circuitA[i], run.circuitB[i], run.delayed[i]);
        // Drawn once per sample and added to both channels, so the hum is identical on them, while
        // noise is drawn per channel.
        const double humSample = hum.next();
        const std::array<double, 2> y{decoded.first, decoded.second};
        float* const outputs[2] = {a, b};
        // Only the unit's own channels are written, which is why processSideBySide can pass the
        // same buffer twice.
        for (int c = 0; c < channels; ++c)
        {
            const double yc = y[static_cast<size_t>(c)];
            outputs[c][n] =
                static_cast<float>(noise.isOn() ? noise.next(c) + yc + humSample : yc + humSample);
        }
    }
}

// Filters one host sample up, takes four circuit steps and filters back down. It neither smooths
// the controls nor applies the output gain, and so leaves both to its caller.
std::array<double, 2> Unit::oversampledSample(double inA, double inB) noexcept
{
    const bool two = channels == 2;
    const std::array<double, 4> upA = oversampler.upsample(0, inA);
    const std::array<double, 4> upB = two ? oversampler.upsample(1, inB) : std::array<double, 4>{};
    std::array<double, 4> steppedA{}, steppedB{};
    for (size_t k = 0; k < 4; ++k)
    {
        const std::array<double, 2> out = step(upA[k], upB[k]);
        steppedA[k] = out[0];
        steppedB[k] = out[1];
    }
    return {oversampler.downsample(0, steppedA), two ? oversampler.downsample(1, steppedB) : 0.0};
}

void Unit::oversampledBlock(const double* inA, const double* inB, int32_t count, double* outA,
                            double* outB) noexcept
{
    // The same stages as oversampledSample, each filter run over the whole block before or
    // after the circuit.
    constexpr int32_t most = maxOversampledBlock;
    // The arrays below have room for maxOversampledBlock samples at four steps each, so the count
    // is capped before any filter writes to them.
    count = std::min(count, most);
    if (count <= 0)
        return;
    const auto sides = static_cast<size_t>(channels);
    const double* in[2] = {inA, inB};
    double up[2][4 * most], stepped[2][4 * most];
    for (size_t s = 0; s < sides; ++s)
        oversampler.upBlock(static_cast<int>(s), in[s], count, up[s]);

    double gains[2][most];
    for (int32_t n = 0; n < count; ++n)
    {
        smoothControls();
        for (int32_t k = 4 * n; k < 4 * n + 4; ++k)
        {
            // With one channel up[1] is never filled, so a zero is passed instead of reading it.
            const std::array<double, 2> out = step(up[0][k], sides == 2 ? up[1][k] : 0.0);
            stepped[0][k] = out[0];
            stepped[1][k] = out[1];
        }
        gains[0][n] = controls.outputGain[0];
        gains[1][n] = controls.outputGain[1];
    }

    double* out[2] = {outA, outB};
    for (size_t s = 0; s < sides; ++s)
        oversampler.downBlock(static_cast<int>(s), stepped[s], count, gains[s], out[s]);
    if (sides == 1)
        for (int32_t n = 0; n < count; ++n)
            outB[n] = 0.0 * gains[1][n];
}

float Unit::meterGainReduction(int side) const noexcept
{
    return static_cast<float>(tables->gainReductionDb(sideChain[static_cast<size_t>(side)].controlVoltage));
}

// Evaluates the step's equations at the present rest state and records what they miss zero by;
// tubePair and windingAndStateUpdate take these amounts out again. Without them the solver's small
// remainders would set the circuit drifting from rest. The formulas must stay in line with those
// two methods, and the core must be settled beforehand.
void Unit::settleTubes(int side) noexcept
{
    const auto i = static_cast<size_t>(side);
    const Circuit& k = settings.circuit;
    const Tables& t = *tables;
    const SplitCoefficients& sc = splitCoefficients[i];
    const TubeState& ts = tubes[i];
    RestOffsets& rest = restOffsets[i];
    const double h = sc.h;
    const double a1 = t.windingLoadResistance();
    const double halfT = oversampledPeriod / 2.0;
    const double w = core.inverseInductance[i];
    const double im = core.magnetizingCurrent[i];

    // This is the change of the capacitor voltage that windingAndStateUpdate would calculate at
    // rest; subtracting it makes that change zero.
    rest.cross = (h * ts.x1 + 2.0 * h * ts.crossCurrent + (sc.w1 - sc.w2 - ts.crossSum) - h * ts.x2) * sc.O;
    const double ab = 1.0 + a1 * halfT * w;
    const double base = -a1 * (halfT * w * ts.windingVoltage + im) / ab;
    // The winding voltage a step would produce from the rest currents, so that the same currents
    // give exactly no voltage once it is subtracted.
    rest.winding = (asymmetry[0] * ts.x1 - asymmetry[1] * ts.x2) * (a1 / 2.0) / ab + base;

    const double c1 = h * (ts.x1 + ts.crossCurrent) + sc.w1;
    const double c2 = h * (ts.x2 - ts.crossCurrent) + sc.w2;
    const double g1 =
        conductingGrid(t, k.biasVoltage + controls.zeroVoltage[i] - c1 + gridOffsets[i][0]).value;
    const double g2 =
        conductingGrid(t, k.biasVoltage + controls.zeroVoltage[i] - c2 + gridOffsets[i][1]).value;
    const double supply = k.supplyVoltage - (ts.x1 + ts.x2) * k.commonResistance;
    const double p1 = supply - ts.x1 * k.plateResistance1 - c1;
    const double p2 = supply - ts.x2 * k.plateResistance2 - c2;
    const Tables::TubePair tp = t.evaluateTubes(k.tubePlateConstant, g1, g2, p1, p2);
    // The tube equation reads x = scale * current + rest, so this difference makes the rest
    // current solve it exactly.
    rest.current1 = ts.x1 - tubeCurrentScales[i][0] * tp.currents[0];
    rest.current2 = ts.x2 - tubeCurrentScales[i][1] * tp.currents[1];
}

// Puts the circuit at rest at the current controls, which must be up to date, as must the split
// coefficients. The tubes are solved without any side-chain voltage, which fits only because the
// side chains are cleared as well.
void Unit::reset() noexcept
{
    const Circuit& k = settings.circuit;
    for (int s = 0; s < 2; ++s)
    {
        const auto i = static_cast<size_t>(s);
        TubeState& ts = tubes[i];
        ts = {};
        solveOperatingPoint(s, &ts.x1, &ts.x2, controls.split[i], k.biasVoltage + controls.zeroVoltage[i]);
        // Equal present and previous currents make the first guess of the next step the rest
        // current itself, as 2 x - x = x.
        ts.x1Prev = ts.x1;
        ts.x2Prev = ts.x2;
        const SplitCoefficients& sc = splitCoefficients[i];
        // The capacitor starts charged to the difference of the two cathode voltages, so it
        // carries no current at rest.
        ts.crossSum = (sc.h * ts.x1 + sc.w1) - (sc.h * ts.x2 + sc.w2);
        // Half the weighted difference of the currents is just what the core must take for the
        // winding voltage to be zero.
        core.settle(s, (ts.x1 * asymmetry[0] - ts.x2 * asymmetry[1]) * 0.5);
        restOffsets[i] = {};
        settleTubes(s);
    }
    oversampler.reset();

    sideChain = {};
    for (auto* filters : {&inputHighPass, &sideChainHighPass1, &sideChainHighPass2, &sideChainHighPass3})
        for (HighPass& f : *filters)
            f.state = 0.0;
    resonance1.reset();
    resonance2.reset();

    hum.restart();
    gridCurrent = {0.0, 0.0};
    noise.restart();
    blend.settle(blendTarget());
    // The side chains have been cleared, so no difference is left to fade.
    linkFadeCountdown = 0;
}

// One circuit step at the oversampled rate. The bias uses the control voltage of the step before,
// because the side chain runs last; this delay of one step keeps the feedback loop from having to
// be solved together with the tubes.
std::array<double, 2> Unit::step(double inA, double inB) noexcept
{
    const bool linked = isLinked();
    const InputSection input = inputSection(inA, inB, linked);
    TubeSolve solve;
    const WindingTerms terms = tubePair(input, solve, 0);
    // With one channel tubePair fills only side A's lanes, so the solver for both sides would read
    // unset values.
    if (channels == 1)
        solveTubes(*tables, settings.circuit.tubePlateConstant, solve, 0);
    else
        solveTubePairs(*tables, settings.circuit.tubePlateConstant, solve);
    return stepAfterTubes(solve, terms, 0, linked);
}

// Each unit uses its own side 0, but the second one's terms go into the solver's side B lanes and
// are read back from there. Both must be written before the shared solve.
std::array<double, 2> Unit::stepSideBySide(Unit& first, double inFirst, Unit& second,
                                           double inSecond) noexcept
{
    const InputSection inputs[2] = {first.inputSection(inFirst, 0.0, false),
                                    second.inputSection(inSecond, 0.0, false)};
    TubeSolve solve;
    const WindingTerms terms[2] = {first.tubePair(inputs[0], solve, 0), second.tubePair(inputs[1], solve, 1)};
    solveTubePairs(*first.tables, first.settings.circuit.tubePlateConstant, solve);
    return {first.stepAfterTubes(solve, terms[0], 0, false)[0],
            second.stepAfterTubes(solve, terms[1], 1, false)[0]};
}

BRIVANE_MU_LANE_INLINE std::array<double, 2>
Unit::stepAfterTubes(const TubeSolve& solve, const WindingTerms& terms, int laneSide, bool linked) noexcept
{
    // This call also sets gridCurrent, which runSideChain needs, so it has to come first.
    const std::array<double, 2> winding = windingAndStateUpdate(solve, terms, laneSide);
    const std::array<double, 2> o = secondResonance(winding);
    std::array<double, 2> out{0.0, 0.0}, drives{0.0, 0.0};
    sideChainAmplifier(o, out, drives);
    runSideChain(drives, linked);
    return out;
}

// Input attenuator, coupling high-pass, first resonance, and the grid bias the side chain has
// lowered.
BRIVANE_MU_LANE_INLINE Unit::InputSection Unit::inputSection(double inA, double inB, bool linked) noexcept
{
    const Circuit& k = settings.circuit;
    const std::array<double, 2> in{inA, inB};
    const auto sides = static_cast<size_t>(channels);
    std::array<double, 2> e0{0.0, 0.0};
    InputSection out;
    for (size_t s = 0; s < sides; ++s)
    {
        HighPass& hp = inputHighPass[s];
        // The high-pass gain is multiplied in here because run itself expects an input already
        // scaled by it.
        const double x = in[s] * k.inputScale * controls.inputGain[s] * dividerRatio * hp.gain;
        e0[s] = hp.run(x) * k.couplingGain;
        // A negative control voltage counts as zero, so the side chain can lower the bias but not
        // raise it. Linked sides both follow side A's voltage.
        out.bias[s] =
            k.biasVoltage + controls.zeroVoltage[s] - std::max(sideChain[linked ? 0 : s].controlVoltage, 0.0);
        // The whole difference is subtracted at the first step after linking and shrinks linearly
        // to nothing: halfway through the countdown, half of it is left. The product is formed in
        // floating point before the division, so no integer rounding occurs.
        if (linkFadeCountdown > 0)
            out.bias[s] -= linkFadeDifference[s] * linkFadeCountdown / (factor * linkFadeSteps);
    }
    // Counted down after the loop, so both sides fade with the same value.
    if (linkFadeCountdown > 0)
        --linkFadeCountdown;

    resonance1.process(out.drive.data(), e0[0], e0[1]);
    return out;
}

// The tube pair of each side with the output winding and its core seen from the plates as a
// companion source, and the cathode capacitor between the two cathodes; solved for the currents.
BRIVANE_MU_LANE_INLINE Unit::WindingTerms Unit::tubePair(const InputSection& input, TubeSolve& v,
                                                         int laneSide) noexcept
{
    const Circuit& k = settings.circuit;
    const Tables& t = *tables;
    const double halfT = oversampledPeriod / 2.0;
    const double a1 = t.windingLoadResistance();
    const auto sides = static_cast<size_t>(channels);
    const double f = cathodeFactor;
    const double tau1 = asymmetry[0], tau2 = asymmetry[1];

    WindingTerms terms;
    for (size_t s = 0; s < sides; ++s)
    {
        const SplitCoefficients& sc = splitCoefficients[s];
        const RestOffsets& rest = restOffsets[s];
        const TubeState& ts = tubes[s];
        const double h = sc.h, zd = sc.Zd, zc = sc.Zc;
        const int i1 = TubeSolve::lane((int)s + laneSide, 0), i2 = TubeSolve::lane((int)s + laneSide, 1);

        const double w = core.inverseInductance[s];
        // The winding voltage solves V = a1 (t1 / 2 - im - halfT w (Vold + V)), with t1 the
        // weighted current difference and im the magnetizing current. Moving V to one side gives
        // the divisor ab; ac is then the factor of t1, and ag the part known before the solve.
        const double ab = 1.0 + a1 * halfT * w;
        const double ac = terms.ac[s] = (a1 / 2.0) / ab;
        const double ag = terms.ag[s] =
            -a1 * (halfT * w * ts.windingVoltage + core.magnetizingCurrent[s]) / ab - rest.winding;
        const double ah = terms.ah[s] = 2.0 * h * ts.crossCurrent + (sc.w1 - sc.w2 - ts.crossSum);
        // cv is the capacitor's new current with both tube currents set to zero. q1 and q2 are the
        // matching cathode voltages; the parts that depend on the currents enter through zd and
        // zc.
        const double cv = (ah * sc.O - rest.cross) * f - ts.crossCurrent;
        const double q1 = sc.w1 - h * cv;
        const double q2 = sc.w2 + h * cv;
        const double e = input.drive[s];

        v.xWeight[i1] = v.partnerWeight[i2] = zd;
        v.xWeight[i2] = v.partnerWeight[i1] = zc;
        v.currentScale[i1] = tubeCurrentScales[s][0];
        v.currentScale[i2] = tubeCurrentScales[s][1];
        v.rest[i1] = rest.current1;
        v.rest[i2] = rest.current2;
        // A tube's own current lowers its plate voltage through the winding, its plate resistor,
        // the common resistor and the cathode impedance. Plate voltages are measured from the
        // cathode, which is why zd here and q1 below appear in them.
        v.plateResistance[i1] = tau1 * tau1 / 2.0 * ac + k.plateResistance1 + k.commonResistance + zd;
        v.plateResistance[i2] = tau2 * tau2 / 2.0 * ac + k.plateResistance2 + k.commonResistance + zd;
        // The partner drives the winding the opposite way, so the winding's share is subtracted
        // and this resistance can become negative.
        v.mutualResistance[i1] = v.mutualResistance[i2] = k.commonResistance + zc - ac * tau1 * tau2 / 2.0;
        v.plateDrive[i1] = k.supplyVoltage - ag * tau1 / 2.0 - q1;
        v.plateDrive[i2] = k.supplyVoltage + ag * tau2 / 2.0 - q2;
        // Push-pull drive: half the signal on one grid, and half with the sign reversed on the
        // other.
        v.gridDrive[i1] = e / 2.0 + input.bias[s] + gridOffsets[s][0] - q1;
        v.gridDrive[i2] = -e / 2.0 + input.bias[s] + gridOffsets[s][1] - q2;
        // The first guess extends the last change in a straight line: 2.0 followed by 2.4 gives
        // 2.8. A fall from 1.0 to 0.2 would give -0.6 and is held at 0.
        v.x[i1] = std::max(0.0, 2.0 * ts.x1 - ts.x1Prev);
        v.x[i2] = std::max(0.0, 2.0 * ts.x2 - ts.x2Prev);
        v.grid[i1] = v.grid[i2] = 0.0;
        v.conduction[i1] = v.conduction[i2] = 0.0;
        v.conductionSlope[i1] = v.conductionSlope[i2] = 1.0;
    }

    return terms;
}

// The new currents into the tube states, the cathode capacitor and the winding; the winding's
// flux increment steps the core. Gives the output winding's voltage per side.
BRIVANE_MU_LANE_INLINE std::array<double, 2>
Unit::windingAndStateUpdate(const TubeSolve& v, const WindingTerms& terms, int laneSide) noexcept
{
    const Circuit& k = settings.circuit;
    const double halfT = oversampledPeriod / 2.0;
    const auto sides = static_cast<size_t>(channels);
    const double f = cathodeFactor;
    const double tau1 = asymmetry[0], tau2 = asymmetry[1];

    std::array<double, 2> flux{0.0, 0.0}, winding{0.0, 0.0};
    for (size_t s = 0; s < sides; ++s)
    {
        const SplitCoefficients& sc = splitCoefficients[s];
        const RestOffsets& rest = restOffsets[s];
        TubeState& ts = tubes[s];
        const double h = sc.h, O = sc.O;
        const int i1 = TubeSolve::lane((int)s + laneSide, 0), i2 = TubeSolve::lane((int)s + laneSide, 1);
        const double x1 = v.x[i1], x2 = v.x[i2];

        // t0 is the step's change in the capacitor voltage. The trapezoidal rule then gives the
        // new current as f times the change minus the old current, so crossCurrent must still hold
        // the old value on the right.
        const double t0 = O * (terms.ah[s] + h * x1 - h * x2) - rest.cross;
        const double t1 = tau1 * x1 - tau2 * x2;
        ts.crossSum += t0;
        ts.crossCurrent = f * t0 - ts.crossCurrent;
        const double newWinding = terms.ac[s] * t1 + terms.ag[s];
        // Trapezoidal flux increment of the winding over the step.
        flux[s] = (ts.windingVoltage + newWinding) * halfT;
        // Overwritten only after the flux has used the old voltage. In the same way the previous
        // currents are saved before the new ones replace them.
        ts.windingVoltage = newWinding;
        ts.x1Prev = ts.x1;
        ts.x2Prev = ts.x2;
        ts.x1 = x1;
        ts.x2 = x2;
        // The difference between raw and conducted grid voltage is zero below the conduction
        // threshold, so only a conducting grid loads the side chain. A raw 1.5 that conducts down
        // to 1.1 contributes 0.4 times the factor.
        gridCurrent[s] =
            ((v.grid[i1] - v.conduction[i1]) + (v.grid[i2] - v.conduction[i2])) * tables->gridCurrentFactor();
        winding[s] = newWinding / k.outputRatio;
    }

    // Runs after both sides are done and takes a flux of 0 for a missing side. It replaces the
    // magnetizing current and inverse inductance that the next tubePair reads, so it must not come
    // earlier in the step.
    core.advance(flux[0], flux[1]);
    return winding;
}

BRIVANE_MU_LANE_INLINE std::array<double, 2>
Unit::secondResonance(const std::array<double, 2>& winding) noexcept
{
    std::array<double, 2> o;
    resonance2.process(o.data(), winding[0], winding[1]);
    return o;
}

// The output, and the side-chain amplifier's drive: three high-passes around the amplifier's
// curve, then a soft clip at its swing.
BRIVANE_MU_LANE_INLINE void Unit::sideChainAmplifier(const std::array<double, 2>& o,
                                                     std::array<double, 2>& out,
                                                     std::array<double, 2>& drives) noexcept
{
    const Circuit& k = settings.circuit;
    const Tables& t = *tables;
    const auto sides = static_cast<size_t>(channels);
    const Tables::Curve& amplifier = t.curves[Tables::sideChainCurve];
    for (size_t s = 0; s < sides; ++s)
    {
        // The audio output is taken ahead of the side-chain amplifier, so the threshold control
        // changes it only through the bias.
        out[s] = o[s] * outputNorm;

        HighPass& hp1 = sideChainHighPass1[s];
        HighPass& hp2 = sideChainHighPass2[s];
        HighPass& hp3 = sideChainHighPass3[s];
        // The threshold scales the signal between the first high-pass and the amplifier's curve,
        // so it decides how far up the curve the signal reaches.
        const double y1 = hp1.run(o[s] * t.sideChainDriveScale() * hp1.gain);
        const double y2 = hp2.run(amplifier.value(y1 * controls.threshold[s]) * hp2.gain);
        const double y3 = hp3.run(k.sideChainGain * y2 * hp3.gain);
        // The absolute value rectifies both half-waves. The clip is q / (1 + q^4)^(1/4): q = 0.1
        // passes almost unchanged, q = 1 gives about 0.84, and large q approaches 1, that is, a
        // drive of sideChainClip. Two square roots take the fourth root.
        const double q = std::abs(y3) * clipInverse;
        const double q2 = q * q;
        drives[s] = k.sideChainClip * q / std::sqrt(std::sqrt(q2 * q2 + 1.0));
    }
}

// Linked, side A's side chain takes both drives and both sides' grid current.
BRIVANE_MU_LANE_INLINE void Unit::runSideChain(const std::array<double, 2>& drives, bool linked) noexcept
{
    if (linked)
    {
        // Side B's own side chain is not stepped while linked.
        sideChainStep(0, drives.data(), 2, gridCurrent[0] + gridCurrent[1]);
    }
    else
    {
        // Each side passes its own drive as a list of one; with one channel only side A runs.
        for (size_t s = 0; s < static_cast<size_t>(channels); ++s)
            sideChainStep(static_cast<int>(s), &drives[s], 1, gridCurrent[s]);
    }
}

} // namespace brivane::mu
