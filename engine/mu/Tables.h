#pragma once

#include "engine/mu/Processor.h"
#include "engine/mu/Settings.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brivane::mu
{

// a b + c rounded once. The instruction and the library give the same bits; only the cost differs:
// a generic x86-64 build checks the processor once instead of calling the library every time.
inline double fusedMultiplyAdd(double a, double b, double c) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__FMA__)
    if (processorHasFma)
    {
        asm("vfmadd231sd %2, %1, %0" : "+x"(c) : "x"(a), "x"(b));
        return c;
    }
#endif
    return std::fma(a, b, c);
}

// The read-only model tables of the circuit: six cubic-segment curves and three pairs of scale
// values, built from the model data and shared by every unit with the same circuit constants.
struct Tables
{
    struct ValueAndSlope
    {
        double value;
        double slope;
    };

    // A function of one variable in uniform cubic segments (c0 + c1 t + c2 t^2 + c3 t^3 over
    // t in [0, 1) of each segment). Inputs outside the range are held at the end segments.
    struct Curve
    {
        std::vector<double> coefficients = std::vector<double>(4, 0.0); // four per segment
        double rangeA = 0;
        double rangeB = 1;
        double scale = 1;
        double offset = 0;
        int32_t segments = 1;

        double value(double x) const noexcept
        {
            double t;
            const double* c = segmentAt(x, t);
            return ((c[3] * t + c[2]) * t + c[1]) * t + c[0];
        }

        ValueAndSlope valueAndSlope(double x) const noexcept
        {
            double t;
            const double* c = segmentAt(x, t);
            return {((c[3] * t + c[2]) * t + c[1]) * t + c[0],
                    ((2.0 * c[2] + 3.0 * t * c[3]) * t + c[1]) * scale};
        }

    private:
        const double* segmentAt(double x, double& t) const noexcept
        {
            double position = fusedMultiplyAdd(x, scale, offset);
            position = position > 0.0 ? position : 0.0; // also turns not-a-number into 0
            // Neither side can be not-a-number here, so the comparison is what fmin does.
            const double last = (double)segments - 1e-9;
            position = position < last ? position : last;
            const auto s = (int32_t)position;
            t = position - (double)s;
            return coefficients.data() + 4 * (std::ptrdiff_t)s;
        }
    };

    // The two tubes of a push-pull pair at once: currents and their slopes.
    struct TubePair
    {
        std::array<double, 2> currents;
        std::array<double, 2> gridSlopes;  // dI / dgrid
        std::array<double, 2> plateSlopes; // dI / dplate
    };

    enum CurveIndex
    {
        plateCurve = 0,        // plate factor of the plate voltage (at least 1)
        gridCurve = 1,         // grid factor of grid / sqrt(plate^2 + k)
        conductionCurve = 2,   // effective grid drive above the conduction threshold
        sideChainCurve = 3,    // side-chain amplifier
        meterCurve = 4,        // dB of gain reduction from the control voltage
        magnetisationCurve = 5 // anhysteretic magnetisation of the core
    };

    std::array<Curve, 6> curves;
    std::array<double, 2> pairA{1, 10000}; // tube current scale; winding load resistance
    std::array<double, 2> pairB{1, 10};    // side-chain drive scale; side-chain high-pass corner
    std::array<double, 2> pairC{-3, 0};    // grid-conduction threshold; grid-current factor

    // The tube law of both tubes; k is the circuit's tube-law plate constant.
    TubePair evaluateTubes(double k, double grid1, double grid2, double plate1, double plate2) const noexcept
    {
        TubePair out;
        const double grids[2] = {grid1, grid2};
        const double plates[2] = {plate1, plate2};
        const double currentScale = pairA[0];
        for (std::size_t n = 0; n < 2; ++n)
        {
            // What fmax(1, plate) gives, not-a-number included.
            const double q = plates[n] > 1.0 ? plates[n] : 1.0;
            const auto plate = curves[plateCurve].valueAndSlope(q);
            const double r = std::sqrt(q * q + k);
            const auto grid = curves[gridCurve].valueAndSlope(grids[n] / r);
            out.currents[n] = plate.value * currentScale * grid.value;
            out.gridSlopes[n] = plate.value * currentScale * grid.slope / r;
            out.plateSlopes[n] =
                plates[n] < 1.0
                    ? 0.0
                    : (plate.slope * grid.value - grid.slope * plate.value * grids[n] * q / (r * r * r)) *
                          currentScale;
        }
        return out;
    }

    // The gain-reduction meter law: negative control voltages count as 0.
    double gainReductionDb(double controlVoltage) const noexcept
    {
        return curves[meterCurve].value(std::fmax(controlVoltage, 0.0));
    }
};

// What building tables from a block of model data found.
struct TableLoadResult
{
    int sections = 0;         // curve sections read (6 for a complete block)
    std::size_t consumed = 0; // doubles read
    bool complete = false;    // six well-formed sections that use the whole block
};

// Fills `tables` from a block in the model-data layout. A malformed section (fewer coefficients
// than four per segment, a count past the end of the block, no segments) stops the reading and
// leaves that curve and the ones after it at their defaults; nothing past the block is read.
TableLoadResult loadTables(Tables& tables, std::span<const double> data);

struct TableCacheEntry
{
    Circuit key;
    std::shared_ptr<const Tables> tables;
    std::span<const double> source; // the model data they were built from, told apart by address
};

// Hands out the tables for a circuit from the process-wide cache of four entries (oldest
// dropped first), building them from the model data on a miss. Model data that does not load
// completely gives no tables: the result is false, the pointers stay as they were and nothing
// is cached. Takes the cache mutex; never call it from the audio thread.
bool acquireTables(const Circuit& key, std::span<const double> modelData,
                   std::shared_ptr<const Tables>& shared, const Tables*& plain);
// The same from the program's own model data.
bool acquireTables(const Circuit& key, std::shared_ptr<const Tables>& shared, const Tables*& plain);

// The keys in the cache, oldest first.
std::vector<Circuit> tableCacheKeys();

} // namespace brivane::mu
