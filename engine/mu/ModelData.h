#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brivane::mu
{

// The model tables' source: one block of little-endian doubles, stored scrambled in the program
// and descrambled once, while the program loads, into a static buffer.
struct ModelData
{
    static constexpr std::size_t doubleCount = 109478;
    static constexpr std::size_t byteCount = doubleCount * sizeof(double);

    // The descrambled block; decodes it first if that has not happened yet.
    static std::span<const double, doubleCount> values() noexcept;
};

static_assert(ModelData::byteCount == 875824);

// Descrambles the stored block into the buffer of ModelData; a second call does nothing.
void decodeModelData() noexcept;

// Key word of 64-bit word `index` of a block scrambled with base `base`: the SplitMix64
// finaliser of base + index.
std::uint64_t modelDataKey(std::uint64_t base, std::uint64_t index) noexcept;

// XORs every word with its key; the same operation scrambles and descrambles.
void scrambleModelData(std::uint64_t base, std::span<const std::uint64_t> in,
                       std::span<std::uint64_t> out) noexcept;

namespace detail
{
// Written by the model data generator at build time.
extern const std::uint64_t storedModelDataBase;
extern const std::uint64_t storedModelData[ModelData::doubleCount];
} // namespace detail

} // namespace brivane::mu
