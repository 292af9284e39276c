#include "engine/mu/ModelData.h"

#include "engine/mu/SplitMix64.h"

#include <algorithm>
#include <bit>
#include <mutex>

namespace brivane::mu
{
namespace
{

alignas(64) double decodedModelData[ModelData::doubleCount];
std::once_flag modelDataDecoded;

void decodeOnce() noexcept
{
    // Two independent lanes per step of 16 bytes; words are little-endian by definition, and
    // holding them as integers keeps that independent of the host's byte order.
    const std::uint64_t base = detail::storedModelDataBase;
    for (std::size_t i = 0; i < ModelData::doubleCount; i += 2)
    {
        const std::size_t lanes = std::min<std::size_t>(2, ModelData::doubleCount - i);
        for (std::size_t lane = 0; lane < lanes; ++lane)
        {
            const std::uint64_t word = detail::storedModelData[i + lane] ^ modelDataKey(base, i + lane);
            decodedModelData[i + lane] = std::bit_cast<double>(word);
        }
    }
}

// Decodes while the program loads, before any unit can be prepared.
[[maybe_unused]] const bool decodedAtLoad = (decodeModelData(), true);

} // namespace

std::uint64_t modelDataKey(std::uint64_t base, std::uint64_t index) noexcept
{
    return splitMix64(base + index);
}

void scrambleModelData(std::uint64_t base, std::span<const std::uint64_t> in,
                       std::span<std::uint64_t> out) noexcept
{
    const std::size_t count = std::min(in.size(), out.size());
    for (std::size_t i = 0; i < count; ++i)
        out[i] = in[i] ^ modelDataKey(base, i);
}

void decodeModelData() noexcept
{
    std::call_once(modelDataDecoded, decodeOnce);
}

std::span<const double, ModelData::doubleCount> ModelData::values() noexcept
{
    decodeModelData();
    return std::span<const double, doubleCount>(decodedModelData);
}

} // namespace brivane::mu
