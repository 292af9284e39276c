#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace brivane::mu
{

// The fixed circuit constants of a unit. The whole block is also the key of the model-table
// cache, compared byte for byte, so it is a flat run of doubles without padding, and the
// constants no computation reads keep their places.
struct Circuit
{
    double inputScale = 9.1279581;         // volts per unit input sample
    double outputTrimDb = 1.970356;        // dB
    double dividerR1 = 600;                // ohms
    double dividerR2 = 360;                // ohms
    double couplingGain = 7.55;            // gain after the input high-pass
    double couplingInductance = 5.9880628; // henries
    double resonance1Frequency = 600000;   // Hz
    double resonance1Quality = 3;
    double supplyVoltage = 240;                // volts
    double commonResistance = 33;              // ohms, shared supply resistance of the tube pair
    double cathodeResistance = 680;            // ohms
    double balanceResistance = 100;            // ohms, balance potentiometer
    double splitVoltage = -6.2;                // volts, split between the two tubes
    double balanceRange = 0.64760696;          // operating-point shift per unit of balance, times 0.05
    double cathodeCapacitance = 4.3821567e-06; // farads
    double tubeScale = 4;                      // tube current scale
    double biasVoltage = -6.2;                 // volts, grid bias
    double plateResistance1 = 645;             // ohms
    double plateResistance2 = 440;             // ohms
    double windingAsymmetry = 0.0022667218;
    double unread20[7] = {1260, 0.017409832, -1.2361339, 0.30847098, -6.4300874, 1.6375, 120.9031};
    double tubePlateConstant = 1331.2466; // plate constant of the tube law
    double unread28[9] = {1.2, 80, -20, -2.9106188, -1.6698876, 0.69947854, 2.0526114, 3.8722893, -19.9838};
    double tubeMismatch = -0.065902129;
    double gridOffset = 0.49907029; // volts
    double outputRatio = 5.588;     // output winding ratio
    double unread40[3] = {3981.1401, 300, 680};
    double windingScaleBase = 96.612632;
    double coreSaturation = 1.2648052;
    double coreShape = 6e-05;
    double coreCoupling = 1e-05;
    double coreReversibility = 0.99653908;
    double coreThresholdBase = 0.004;
    double coreThresholdSpread = 1.5;
    double coreRelaxationTime = 0.00029695016; // seconds
    // Natural logarithms of the relaxation weights at seven points.
    double coreWeightLaw[7] = {0.55980456, 0.53015442, 0.48875297, 0, -0.2221994, 0.010285182, -6.9679786};
    double resonance2Frequency = 317503.83; // Hz
    double resonance2Quality = 0.14472593;
    double unread60[4] = {10.379369, 24000, 180000, 58.711098};
    // Threshold value at control positions 0 .. 10.
    double thresholdTaper[11] = {0.0053708126, 0.04249291, 0.17520137, 0.30421195, 0.397, 0.5,
                                 0.6,          0.7,        0.8,        0.9,        1};
    // Gain in dB at input control -20, -19, ..., 0 dB.
    double inputTaper[21] = {-19.842, -18.795, -17.825, -16.823, -15.828, -14.872, -13.874,
                             -12.866, -11.876, -10.855, -9.883,  -8.9,    -7.936,  -6.961,
                             -5.956,  -4.991,  -3.995,  -3.018,  -2.051,  -1.044,  -0.017};
    // Gain in dB at output control -20, -18, ..., 20 dB.
    double outputTaper[21] = {-19.665, -17.77, -15.822, -13.864, -11.898, -9.924, -7.946,
                              -5.962,  -3.976, -1.987,  0.005,   1.998,   3.994,  5.989,
                              7.985,   9.983,  11.98,   13.979,  15.977,  17.976, 19.976};
    double unread117[13] = {86.137296, 1.4357408, 2454.8188, 1956.3931, 1479.6014,   100000,     240,
                            270000,    100000,    1000000,   18000,     0.082863247, 0.078395095};
    double sideChainCorner2 = 3.18; // Hz
    double sideChainCorner3 = 10.6; // Hz
    double sideChainGain = 9.9429577;
    double sideChainClip = 250;
    double rectifierResistance = 1979.5651; // ohms
    double rectifierThreshold = 0.89999893; // volts
    double rectifierSlope = 0.15000076;     // volts
    // Time-constant network, positions 1 to 6.
    double mainCapacitance[6] = {2e-06, 2e-06, 4e-06, 8e-06, 4e-06, 2e-06};     // farads
    double mainResistance[6] = {51900, 149900, 220000, 220000, 220000, 220000}; // ohms
    double branch1Resistance[6] = {0, 0, 0, 0, 100000, 100000};                 // ohms, 0 = no branch
    double branch2Resistance[6] = {0, 0, 0, 0, 0, 100000};                      // ohms, 0 = no branch
    double branch1Capacitance = 8e-06;                                          // farads
    double branch2Capacitance = 2e-05;                                          // farads
    double noiseLevelDb = -88;
    double humLevelDb = -96;
    double noiseCutoff = 3000;     // Hz, noise low-pass corner
    double smoothingTime = 0.02;   // seconds, control smoothing time constant
    double oversamplingSwitch = 1; // oversampling is allowed above 0.5
};

static_assert(sizeof(Circuit) == 1344, "the circuit block is 168 doubles");
static_assert(std::is_trivially_copyable_v<Circuit>);
#define BRIVANE_CIRCUIT_AT(member, index) static_assert(offsetof(Circuit, member) == (index) * sizeof(double))
BRIVANE_CIRCUIT_AT(windingAsymmetry, 19);
BRIVANE_CIRCUIT_AT(tubePlateConstant, 27);
BRIVANE_CIRCUIT_AT(tubeMismatch, 37);
BRIVANE_CIRCUIT_AT(windingScaleBase, 43);
BRIVANE_CIRCUIT_AT(coreWeightLaw, 51);
BRIVANE_CIRCUIT_AT(resonance2Frequency, 58);
BRIVANE_CIRCUIT_AT(thresholdTaper, 64);
BRIVANE_CIRCUIT_AT(inputTaper, 75);
BRIVANE_CIRCUIT_AT(outputTaper, 96);
BRIVANE_CIRCUIT_AT(sideChainCorner2, 130);
BRIVANE_CIRCUIT_AT(mainCapacitance, 137);
BRIVANE_CIRCUIT_AT(branch1Capacitance, 161);
BRIVANE_CIRCUIT_AT(oversamplingSwitch, 167);
#undef BRIVANE_CIRCUIT_AT

// A side's deviation from nominal component values; neutral means no spread at all.
struct Tolerance
{
    double outputOffsetDb = 0;
    double thresholdOffsetDb = 0;
    double timingFactor = 1;
    double transformerFactor = 1;
    double tubeFactor = 1;

    // Repeatable spread for one channel of an instance; seed 0 gives the neutral tolerance.
    static Tolerance fromSeed(uint64_t seed, int32_t channelIndex) noexcept;
};

static_assert(sizeof(Tolerance) == 5 * sizeof(double));

struct Settings
{
    struct Side
    {
        double input = -4;    // dB, -20 .. 0
        double threshold = 0; // 0 .. 10
        int32_t time = 1;     // time-constant position 1 .. 6
        double output = 0;    // dB, -20 .. 20
        double balance = 0;   // -10 .. 10
        double zero = 0;      // volts, -12.8 .. 6.2
    };

    Side sideA;
    Side sideB;
    Tolerance toleranceA;
    Tolerance toleranceB;
    int32_t link = 1;  // 0 left/right, 1 linked, 2 lateral/vertical
    int32_t mains = 0; // 0 no hum, 1 hum at 100 Hz, any other positive value hum at 120 Hz
    bool noise = false;
    Circuit circuit;
};

} // namespace brivane::mu
