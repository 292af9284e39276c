#pragma once

#include "engine/mu/Settings.h"
#include "engine/mu/Tables.h"

#include <array>

namespace brivane::mu
{

// The output transformer's magnetic core, per side: an anhysteretic magnetisation law in an
// effective field that includes a fraction of the magnetisation, plus relaxation elements that
// give the core a decaying memory. Each step it turns the winding's flux increment into the
// magnetizing current and the incremental inverse inductance for the next step.
class TransformerCore
{
public:
    static constexpr int elementCount = 24;

    // Everything the circuit constants and the oversampled period decide (not the winding).
    struct Design
    {
        double fluxScale = 1;     // winding flux increment -> field increment
        double fieldScale = 1;    // inverse of the law's field unit
        double coupling = 0;      // fraction of the magnetisation in the effective field
        double decay = 0;         // per-step decay of an element's excess beyond its limit
        double reversibility = 0; // share of the inverse inductance carried by the elements
        double chi = 0;           // small-signal susceptibility times saturation, without the elements
        bool relaxationOn = false;
        std::array<double, elementCount> thresholds{};
        std::array<double, elementCount> weightShares{}; // element weights, summing to 1
    };

    static Design design(const Circuit& circuit, double period) noexcept;

    // The magnetisation law: the curve inside +-60, its asymptotes outside.
    static Tables::ValueAndSlope magnetisationLaw(const Tables::Curve& law, double x) noexcept
    {
        if (x > 60.0)
            return {1.0 - 1.0 / x, 1.0 / (x * x)};
        if (x < -60.0)
            return {-1.0 / x - 1.0, 1.0 / (x * x)};
        return law.valueAndSlope(x);
    }

    void setLaw(const Tables::Curve& curve) noexcept { law = &curve; }
    // Takes the design's parameters; the flux state stays.
    void setDesign(const Design& d) noexcept;
    // Takes a side's winding scale g: current scale chi / g and element weights c / g. A change
    // of g rescales the side's field, element states and inductance so the flux state carries over.
    void setWindingScale(int side, double g) noexcept;

    // Puts a side at rest at the given magnetizing current.
    void settle(int side, double current) noexcept;

    // One step with each side's winding flux increment (volt-seconds; 0 for a missing side).
    void advance(double fluxA, double fluxB) noexcept;

    const Tables::Curve* law = &defaultLaw;
    double fluxScale = 1;
    double fieldScale = 1;
    double coupling = 0;
    std::array<double, 2> currentScale{1, 1};
    std::array<double, 2> windingScale{0, 0};
    std::array<double, 2> field{};
    std::array<double, 2> magnetisation{};
    std::array<double, 2> incremental{};
    std::array<double, 2> magnetizingCurrent{}; // read by the next circuit step
    std::array<double, 2> inverseInductance{};  // read by the next circuit step
    std::array<double, elementCount> thresholds{};
    double decay = 0;
    std::array<std::array<double, 2>, elementCount> weights{};
    std::array<std::array<double, 2>, elementCount> states{};
    bool relaxationOn = false;
    // Whether advance runs the elements four lanes wide (two elements of both sides at once);
    // the same operations per lane as two wide, so the same bits.
    bool wideElements = false;

private:
    // Per element and side: the limit, and the weight times the decay (what an element
    // outside its limit adds to the slope).
    void updateElementTerms() noexcept;
    // The magnetisation on its law for the field h (M = L((coupling M + h) fieldScale)), with
    // the law's slope there.
    Tables::ValueAndSlope onLawAt(double h) const noexcept;
    std::array<std::array<double, 2>, elementCount> pairedLimits{};
    std::array<std::array<double, 2>, elementCount> weightDecays{};
    static const Tables::Curve defaultLaw;
    double reversibility = 0;
    double chi = 0;
    std::array<double, elementCount> weightShares{};
};

} // namespace brivane::mu
