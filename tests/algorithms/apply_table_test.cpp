/*
 * Checks the byte-through-table lookup. The plain loop, the vector schedule where it runs and both
 * ApplyTable forms (separate and in place) must all give table[pixel] for every length.
 */
#include "algorithms/apply_table.h"

#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

TEST(ApplyTable, EverySchedulePlaceAndLengthGivesTheTablesLevels)
{
    std::mt19937 rng(3);
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = static_cast<std::uint8_t>(rng());
    // Lengths around the 64-byte vector width and the 64 KiB band chunk, every level at least once.
    for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 255u, 256u, 1000u, 70001u}) {
        std::vector<std::uint8_t> pixels(length);
        for (std::size_t i = 0; i < length; ++i)
            pixels[i] = static_cast<std::uint8_t>(i < 256 ? i : rng());
        std::vector<std::uint8_t> expected(length);
        for (std::size_t i = 0; i < length; ++i)
            expected[i] = table[pixels[i]];

        // Outputs start filled with 7, so any byte left unwritten shows up as a mismatch unless
        // its table entry is also 7.
        std::vector<std::uint8_t> plain(length, 7);
        ApplyTablePlain(pixels.data(), plain.data(), length, table.data());
        EXPECT_EQ(plain, expected) << length;

        // The vector schedule runs only where the processor has it.
        std::vector<std::uint8_t> vector(length, 7);
        // The vector result is compared only when the call reports that it ran.
        if (ApplyTableVector(pixels.data(), vector.data(), length, table.data()))
            EXPECT_EQ(vector, expected) << length;

        std::vector<std::uint8_t> separate(length, 7);
        ApplyTable(pixels.data(), separate.data(), length, table);
        EXPECT_EQ(separate, expected) << length;

        std::vector<std::uint8_t> inPlace(pixels);
        ApplyTable(inPlace.data(), inPlace.size(), table);
        EXPECT_EQ(inPlace, expected) << length;
    }
}
