#pragma once

#include "engine/mu/Settings.h"

namespace brivane::mu
{

// Softplus log(1 + e^z), evaluated without overflow or lost precision at either end.
double softplus(double z) noexcept;
// Its slope, the logistic function.
double softplusSlope(double z) noexcept;

// The smooth rectifier that charges the timing network: a diode with a soft knee at its
// threshold, in series with the charging resistance.
struct Rectifier
{
    double scale = 0;     // slope voltage over charging resistance
    double slope = 0;     // 1 / slope voltage
    double rest = 0;      // softplus at zero drive, so a drive equal to the node voltage gives 0
    double threshold = 0; // volts

    static Rectifier fromCircuit(const Circuit& circuit) noexcept;

    // Current into the network from one drive at node voltage u.
    double current(double drive, double u) const noexcept;
};

// The timing network of a side: main capacitor with its discharge resistor and up to two
// series RC branches, in trapezoidal companion form for a step of period T.
struct TimingNetwork
{
    double c = 0;          // main capacitance
    double gMain = 0;      // discharge conductance
    double k1 = 0, k2 = 0; // (T / 2) / branch capacitance
    double g1 = 0, g2 = 0; // companion conductance of each branch
    double h = 0;          // c + (T / 2) (gMain + g1 + g2)
    double hInverse = 0;
    bool branch1 = false, branch2 = false;

    // A branch is present when its resistance is greater than 0.
    static TimingNetwork make(double capacitance, double resistance, double branch1Resistance,
                              double branch2Resistance, double branch1Capacitance, double branch2Capacitance,
                              double period) noexcept;

    // The network of one side at time-constant position index p (0 to 5).
    static TimingNetwork forPosition(const Circuit& circuit, int p, double timingFactor,
                                     double period) noexcept;

    // Side A's network of a linked pair: both sides' capacitors in parallel, their resistors
    // likewise (a branch present on one side only keeps that side's resistance).
    static TimingNetwork linked(const Circuit& circuit, int pA, double timingFactorA, int pB,
                                double timingFactorB, double period) noexcept;
};

// The charge of one side's network.
struct SideChainState
{
    double controlVoltage = 0; // node voltage
    double vc1 = 0, vc2 = 0;   // branch capacitor voltages
    double i1 = 0, i2 = 0;     // branch currents at the last step
    double iNet = 0;           // net current into the main capacitor at the last step
};

// One trapezoidal step of a network charged by `count` drives through the rectifier, with an
// extra current x (the tubes' grid current) into the node; the rectifier is solved by Newton
// iteration of at most six passes.
void advanceSideChain(SideChainState& state, const TimingNetwork& network, const Rectifier& rectifier,
                      const double* drives, int count, double x, double period) noexcept;

// What linking two side chains hands to the circuit step: how far each side's grid bias
// jumps, to be faded out.
struct LinkFade
{
    double differenceA = 0, differenceB = 0;
};

// Merges side B's charge into side A's. pc weights the control voltages by the sides' main
// capacitances, pt the branch charges by their timing factors.
LinkFade mergeSideChains(SideChainState& a, SideChainState& b, double pc, double pt) noexcept;

// Splits side A's charge over both sides again.
void splitSideChains(SideChainState& a, SideChainState& b, double pc, double pt) noexcept;

} // namespace brivane::mu
