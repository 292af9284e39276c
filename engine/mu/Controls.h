#pragma once

#include <array>
#include <cmath>
#include <cstring>

namespace brivane::mu
{

// Bit for bit the same: a not-a-number equals itself, -0 differs from 0.
inline bool sameBits(double a, double b) noexcept
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// The controls that move smoothly at the host rate (side A, side B), their targets, and the
// one-pole ramp that takes them there.
struct Controls
{
    std::array<double, 2> inputGain{1.0, 1.0};
    std::array<double, 2> outputGain{1.0, 1.0};
    std::array<double, 2> threshold{0.0, 0.0};
    std::array<double, 2> zeroVoltage{0.0, 0.0};
    std::array<double, 2> split{0.0, 0.0};
    std::array<double, 2> inputGainTarget{1.0, 1.0};
    std::array<double, 2> outputGainTarget{1.0, 1.0};
    std::array<double, 2> thresholdTarget{0.0, 0.0};
    std::array<double, 2> zeroVoltageTarget{0.0, 0.0};
    std::array<double, 2> splitTarget{0.0, 0.0};
    double smoothingCoefficient = 0;

    // Every control at its target at once.
    void jumpToTargets() noexcept
    {
        inputGain = inputGainTarget;
        outputGain = outputGainTarget;
        threshold = thresholdTarget;
        zeroVoltage = zeroVoltageTarget;
        split = splitTarget;
    }

    // One host-rate step of both sides; tells which sides' split moved. The split moves only
    // while it differs from its target in any bit, and lands on it within 1e-9.
    std::array<bool, 2> smooth() noexcept
    {
        const double c = smoothingCoefficient;
        std::array<bool, 2> splitMoved{false, false};
        for (std::size_t s = 0; s < 2; ++s)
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
                splitMoved[s] = true;
            }
        }
        return splitMoved;
    }
};

} // namespace brivane::mu
