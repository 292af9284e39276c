#pragma once

#include "engine/mu/Lanes.h"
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

using lanes::fusedMultiplyAdd;

// The two tubes of a push-pull pair at once, currents and their slopes, in the number type T of a
// solve.
template <typename T> struct TubeLawPair
{
    std::array<T, 2> currents;
    std::array<T, 2> gridSlopes;  // dI / dgrid
    std::array<T, 2> plateSlopes; // dI / dplate
};

// The read-only model tables of the circuit: six cubic-segment curves and three pairs of scale
// values, built from the model data and shared by every unit with the same circuit constants.
struct Tables
{
    template <typename V> struct ValueAndSlopeOf
    {
        V value;
        V slope;
    };
    using ValueAndSlope = ValueAndSlopeOf<double>;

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

        // In one, two or four lanes (lanes::Two, lanes::Four), the same operations per lane.
        template <typename V> BRIVANE_MU_LANE_INLINE V value(V x) const noexcept
        {
            const lanes::Cubic<V> c = segmentAt(x);
            return ((c.c3 * c.t + c.c2) * c.t + c.c1) * c.t + c.c0;
        }

        template <typename V> BRIVANE_MU_LANE_INLINE ValueAndSlopeOf<V> valueAndSlope(V x) const noexcept
        {
            const lanes::Cubic<V> c = segmentAt(x);
            return {((c.c3 * c.t + c.c2) * c.t + c.c1) * c.t + c.c0,
                    ((V(2.0) * c.c2 + V(3.0) * c.t * c.c3) * c.t + c.c1) * V(scale)};
        }

    private:
        template <typename V> BRIVANE_MU_LANE_INLINE lanes::Cubic<V> segmentAt(V x) const noexcept
        {
            V position = fusedMultiplyAdd(x, V(scale), V(offset));
            position = lanes::keepWhere(lanes::greater(position, V(0.0)), position); // not-a-number gives 0
            // Neither side can be not-a-number here, so this is what fmin does.
            position = lanes::min(position, V((double)segments - 1e-9));
            return lanes::gatherCubic(coefficients.data(), position);
        }
    };

    using TubePair = TubeLawPair<double>;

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

    double tubeCurrentScale() const noexcept { return pairA[0]; }
    double windingLoadResistance() const noexcept { return pairA[1]; } // ohms
    double sideChainDriveScale() const noexcept { return pairB[0]; }
    double sideChainCorner() const noexcept { return pairB[1]; }     // Hz, before the transformer factor
    double conductionThreshold() const noexcept { return pairC[0]; } // volts
    double gridCurrentFactor() const noexcept { return pairC[1]; }   // siemens

    template <typename V> struct TubeOf
    {
        V current;
        V gridSlope;  // dI / dgrid
        V plateSlope; // dI / dplate
    };

    // The triode law in Koren's form, I = P(plate) G(grid / sqrt(plate^2 + Kvb)) with both factors
    // tabulated; k is the circuit's plate constant Kvb. Below 1 V the plate factor holds its 1 V value.
    template <typename V>
    BRIVANE_MU_LANE_INLINE TubeOf<V> evaluateTube(double k, V grid, V plate) const noexcept
    {
        const V one(1.0), scale(tubeCurrentScale());
        const V q = lanes::max(plate, one); // what fmax(1, plate) gives, not-a-number included
        const ValueAndSlopeOf<V> p = curves[plateCurve].valueAndSlope(q);
        const V r = lanes::sqrt(q * q + V(k));
        const ValueAndSlopeOf<V> g = curves[gridCurve].valueAndSlope(grid / r);
        const V scaledPlate = p.value * scale;
        const V cross = g.slope * p.value * grid * q / (r * r * r);
        return {scaledPlate * g.value, scaledPlate * g.slope / r,
                lanes::zeroWhere(lanes::less(plate, one), (p.slope * g.value - cross) * scale)};
    }

    // The tube law of both tubes of a pair.
    TubePair evaluateTubes(double k, double grid1, double grid2, double plate1, double plate2) const noexcept
    {
        // Each tube's results stored as they come: gathering both into pairs first costs shuffles.
        TubePair out;
        const double grids[2] = {grid1, grid2}, plates[2] = {plate1, plate2};
        for (std::size_t n = 0; n < 2; ++n)
        {
            const TubeOf<double> tube = evaluateTube(k, grids[n], plates[n]);
            out.currents[n] = tube.current;
            out.gridSlopes[n] = tube.gridSlope;
            out.plateSlopes[n] = tube.plateSlope;
        }
        return out;
    }

    // Grid conduction: the raw grid voltage up to the threshold, the conduction curve above it.
    template <typename V> BRIVANE_MU_LANE_INLINE ValueAndSlopeOf<V> conductingGrid(V grid) const noexcept
    {
        const auto below = lanes::lessOrEqual(grid, V(conductionThreshold()));
        const V one(1.0);
        if (lanes::allOf(below))
            return {grid, one};
        const ValueAndSlopeOf<V> c = curves[conductionCurve].valueAndSlope(grid);
        return {lanes::select(below, grid, c.value), lanes::select(below, one, c.slope)};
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
