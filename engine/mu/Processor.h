#pragma once

namespace brivane::mu
{

#if defined(__x86_64__) && defined(__GNUC__)
#define BRIVANE_MU_PROCESSOR_CHECKS 1

// What the processor and the system run beyond the build's baseline, checked once per process:
// a generic x86-64 build takes the faster instructions only where they exist.
inline const bool processorHasFma = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

inline const bool processorHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

inline const bool processorHasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

} // namespace brivane::mu
