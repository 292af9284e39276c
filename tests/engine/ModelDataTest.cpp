/*
 * Checks the decoding of the scrambled model data and the split of the decoded doubles into curve
 * sections. The scrambling tests work out each key with their own mixing function instead of the
 * engine's, so an error shared by the engine's scrambler and descrambler still shows. The full
 * block is compared bit for bit with a plain file read from the build's generated directory, which
 * must exist before these tests run. The layout tests then hand loadTables the real block and
 * small made-up ones, good and malformed.
 */
#include "engine/mu/ModelData.h"
#include "engine/mu/Tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace brivane::mu
{
namespace
{

// SplitMix64's finaliser with its published multipliers, written out independently.
std::uint64_t finaliser(std::uint64_t z)
{
    // Unsigned arithmetic wraps modulo 2^64, which the two multiplications below need.
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

TEST(ModelDataScrambling, SmallBlockScrambledByTheGeneratorRuleDecodesToThePlainDoubles)
{
    // The set holds both zeros: 0.0 == -0.0 as doubles, so only the comparison of bit patterns
    // further down can tell them apart.
    const double plain[] = {1.5, -2.25, std::numbers::pi, 0.0, -0.0, 1e-300, 6.02e23, -1.0 / 3.0, 42.0};
    // Counters for elements 0 to 2 end at the largest 64-bit value; element 3 gets counter 0 and
    // element 8 gets 5.
    const std::uint64_t base = 0xfffffffffffffffdull; // the counter wraps within the block
    std::vector<std::uint64_t> stored;
    for (std::size_t i = 0; i < std::size(plain); ++i)
        stored.push_back(std::bit_cast<std::uint64_t>(plain[i]) ^ finaliser(base + i));

    std::vector<std::uint64_t> decoded(stored.size());
    scrambleModelData(base, stored, decoded);
    for (std::size_t i = 0; i < std::size(plain); ++i)
    {
        EXPECT_EQ(decoded[i], std::bit_cast<std::uint64_t>(plain[i])) << i;
        EXPECT_EQ(modelDataKey(base, i), finaliser(base + i)) << i;
    }
}

std::filesystem::path generatedDirectory()
{
    // The variable wins when set; otherwise the path comes from the running program, which needs
    // /proc, and canonical throws if it cannot resolve the link.
    if (const char* build = std::getenv("OMBRA_BUILD_DIR"))
        return std::filesystem::path(build) / "generated";
    // The test program lives in <build>/tests.
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "generated";
}

std::vector<double> generatorOutput()
{
    std::ifstream in(generatedDirectory() / "ModelDataPlain.bin", std::ios::binary);
    std::vector<double> values;
    unsigned char bytes[8];
    // A missing file gives an empty vector and a tail shorter than 8 bytes is dropped; the size
    // assertion in the caller catches both.
    while (in.read(reinterpret_cast<char*>(bytes), 8))
    {
        std::uint64_t word = 0;
        for (int b = 7; b >= 0; --b)
            word = (word << 8) | bytes[b]; // little-endian
        values.push_back(std::bit_cast<double>(word));
    }
    return values;
}

TEST(ModelDataScrambling, DecodedBlockIsExactlyWhatTheGeneratorWrote)
{
    const auto expected = generatorOutput();
    ASSERT_EQ(expected.size(), ModelData::doubleCount) << "plain block not found in " << generatedDirectory();

    const auto decoded = ModelData::values();
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < ModelData::doubleCount; ++i)
    {
        // The stored word is descrambled here without the engine's code, so a stale generated
        // block and a decoding error are counted separately; one bad double can add 2.
        const std::uint64_t independent =
            detail::storedModelData[i] ^ finaliser(detail::storedModelDataBase + i);
        mismatches += independent != std::bit_cast<std::uint64_t>(expected[i]);
        mismatches += std::bit_cast<std::uint64_t>(decoded[i]) != std::bit_cast<std::uint64_t>(expected[i]);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(ModelDataScrambling, DecodingAgainChangesNothing)
{
    const double first = ModelData::values()[7];
    // XOR with the same key twice gives back the scrambled word, so a repeat call that applied the
    // keys again would change the value.
    decodeModelData();
    EXPECT_EQ(ModelData::values()[7], first);
}

TEST(ModelDataLayout, SixSectionsUseEveryDouble)
{
    Tables tables;
    const auto result = loadTables(tables, ModelData::values());
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.sections, 6);
    EXPECT_EQ(result.consumed, ModelData::doubleCount);

    const int expectedSegments[6] = {2048, 11999, 2048, 4096, 2048, 5120};
    int total = 0;
    for (int k = 0; k < 6; ++k)
    {
        const auto& curve = tables.curves[(std::size_t)k];
        EXPECT_EQ(curve.segments, expectedSegments[k]) << k;
        EXPECT_GE(curve.coefficients.size(), 4 * (std::size_t)curve.segments) << k;
        // Scale is segments per unit of input and offset moves rangeA to position 0. For the last
        // curve, -60 to 60 with 5120 segments gives a scale of about 42.67 and an offset of 2560.
        EXPECT_NEAR(curve.scale, curve.segments / (curve.rangeB - curve.rangeA), 1e-12 * curve.scale) << k;
        EXPECT_NEAR(curve.offset, -curve.rangeA * curve.scale, 1e-9) << k;
        total += curve.segments;
    }
    EXPECT_EQ(total, 27359);
    EXPECT_EQ(tables.curves[5].rangeA, -60.0);
    EXPECT_EQ(tables.curves[5].rangeB, 60.0);
}

// A block with one curve section of the given header, padded with `extra` coefficients.
std::vector<double> oneSection(double segments, double count, std::size_t coefficients)
{
    // The first six values are the leading pairs, then comes the section header, which ends with
    // the segment count and the coefficient count.
    std::vector<double> block = {2, 3, 4, 5, 6, 7, 0, 1, 1, 0, segments, count};
    block.resize(block.size() + coefficients, 0.5);
    return block;
}

TEST(ModelDataLayout, MalformedSectionsAreRejectedWithoutReadingPastTheBlock)
{
    struct Case
    {
        const char* name;
        double segments, count;
        std::size_t coefficients;
    } cases[] = {
        {"fewer coefficients than four per segment", 3, 8, 8},
        {"count past the end", 2, 100, 8},
        {"no segments", 0, 0, 0},
        {"not-a-number segment count", std::nan(""), 8, 8},
        {"negative count", 1, -4, 8},
        {"huge segment count", 1e30, 8, 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tables tables;
        const auto result = loadTables(tables, oneSection(c.segments, c.count, c.coefficients));
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(result.sections, 0);
        EXPECT_EQ(tables.pairA[0], 2.0);
        EXPECT_EQ(tables.pairC[1], 7.0);
        // A rejected section leaves the curve as one segment that evaluates to zero, while the
        // pairs read before it stay loaded.
        EXPECT_EQ(tables.curves[0].segments, 1);
        EXPECT_EQ(tables.curves[0].value(0.5), 0.0);
    }

    Tables tables;
    const auto good = loadTables(tables, oneSection(2, 8, 8));
    EXPECT_EQ(good.sections, 1);
    EXPECT_FALSE(good.complete); // five sections missing
    // All four coefficients are 0.5, so the cubic at 0.25 gives 0.5 * 1.328125 = 0.6640625.
    EXPECT_EQ(tables.curves[0].value(0.25), 0.5 * (1 + 0.25 + 0.0625 + 0.015625));
}

} // namespace
} // namespace brivane::mu
