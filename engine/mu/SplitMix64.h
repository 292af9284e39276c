#pragma once

#include <cstdint>

namespace brivane::mu
{

// The SplitMix64 finaliser (Steele, Lea and Flood): a bijective mix of the 64 bits in which every
// input bit reaches every output bit. It draws the component tolerances and keys the stored
// model data.
constexpr std::uint64_t splitMix64(std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace brivane::mu
