/*
 * Designs half-band taps as a sinc shaped by a window from besselI0, in double until the final
 * rounding.
 */
#include "engine/mu/HalfBand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::mu
{

double besselI0(double z) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        // Builds term k, (z/2)^(2k) / (k!)^2, from the one before; z = 2 gives 1, 1, 0.25.
        const double ratio = z / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

void designHalfBandTaps(float* taps, int halfLength, double beta) noexcept
{
    constexpr int maxTaps = 64;
    const int count = std::min(halfLength + 1, maxTaps);
    double raw[maxTaps];
    double sum = 0.0;
    const double windowNorm = besselI0(beta);

    for (int i = 0; i < count; ++i)
    {
        // An odd halfLength keeps n odd, so c is never zero as a divisor.
        const int n = 2 * i - halfLength;
        const double x = (double)n / (double)halfLength;
        const double a = beta * std::sqrt(std::max(1.0 - x * x, 0.0));
        const double w = besselI0(a) / windowNorm;
        const double c = n * std::numbers::pi / 2.0;
        raw[i] = (0.5 * std::sin(c) / c) * w;
        sum += raw[i];
    }

    // With the implicit centre tap of 0.5, this sum gives unity gain at DC.
    for (int i = 0; i < count; ++i)
        taps[i] = (float)(raw[i] * 0.5 / sum);
}

} // namespace brivane::mu
