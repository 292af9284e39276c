#pragma once

#include "engine/mu/Tables.h"

namespace brivane::mu
{

// The tube pairs of a unit's sides in a circuit step, for the Newton solve. Per side the step's
// equations are
//   grid1 = gridDrive1 - zd x1 - zc x2,   grid2 = gridDrive2 - zc x1 - zd x2,
//   plate1 = plateDrive1 - plateResistance1 x1 - mutualResistance x2, and likewise for plate2,
//   x1 = currentScale1 I(grid1', plate1) + rest1, and likewise for tube 2,
// with grid' the grid voltage after grid conduction. Every array holds tube 1 of sides A and B,
// then tube 2 of sides A and B: the order of the solver's lanes.
struct TubeSolve
{
    static constexpr int lane(int side, int tube) noexcept { return 2 * tube + side; }

    alignas(32) double gridDrive[4];        // the grid voltage the tube currents lower
    alignas(32) double xWeight[4];          // zd, zd, zc, zc: weight of x1 in each grid
    alignas(32) double partnerWeight[4];    // zc, zc, zd, zd: weight of x2 in each grid
    alignas(32) double plateDrive[4];       // the plate voltage the tube currents lower
    alignas(32) double plateResistance[4];  // weight of a tube's own current in its plate voltage
    alignas(32) double mutualResistance[4]; // weight of its partner's current (the same for both)
    alignas(32) double currentScale[4];
    alignas(32) double rest[4];

    // The first guess in, the solution out.
    alignas(32) double x[4];

    // The grid voltages and the conduction curve at the last pass taken; set before the solve
    // to grid 0, value 0 and slope 1.
    alignas(32) double grid[4];
    alignas(32) double conduction[4];
    alignas(32) double conductionSlope[4];

    static constexpr int maxPasses = 8;
    static constexpr double tolerance = 1e-5; // largest current update that ends the solve
};

// One side in one lane: the reference the wider forms give the bits of. Every form below takes
// the same IEEE operations per side in the same order; a side that has converged takes no
// further pass.
void solveTubes(const Tables& tables, double plateConstant, TubeSolve& solve, int side) noexcept;

// Both sides of a unit, in the widest form the processor runs.
void solveTubePairs(const Tables& tables, double plateConstant, TubeSolve& solve) noexcept;

// The forms solveTubePairs chooses from: the sides side by side in two lanes, and both tubes of
// both sides in four lanes (only where wideTubeSolveAvailable is true).
void solveTubePairsInTwoLanes(const Tables& tables, double plateConstant, TubeSolve& solve) noexcept;
void solveTubePairsInFourLanes(const Tables& tables, double plateConstant, TubeSolve& solve) noexcept;

// Whether the processor runs the four-lane form (256-bit instructions with fused multiply-add).
extern const bool wideTubeSolveAvailable;

} // namespace brivane::mu
