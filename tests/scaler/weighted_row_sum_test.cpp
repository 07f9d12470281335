#include "scaler/weighted_row_sum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tallowick {
namespace {

// Every instruction set the processor has against the plain loop: each
// number of rows, with and without sums to add to, and lengths that end in a
// part of a block.
TEST(WeightedRowSumTest, EveryInstructionSetGivesThePlainSums) {
  std::mt19937 noise(7);
  constexpr size_t longest = 5760 + 45;
  std::vector<std::vector<uint8_t>> rows(weightedRowSumMostRows, std::vector<uint8_t>(longest));
  for (auto& row : rows)
    for (uint8_t& byte : row) byte = static_cast<uint8_t>(noise());
  std::vector<const uint8_t*> rowPointers;
  for (const auto& row : rows) rowPointers.push_back(row.data());
  // Weights as large as the stretch gives 16-bit sums: a total of 257.
  const uint16_t weights[weightedRowSumMostRows] = {32, 1, 8, 36, 36, 36, 36, 72};
  std::vector<uint16_t> start(longest);
  for (uint16_t& value : start) value = static_cast<uint16_t>(noise() % 512);

  for (const VectorInstructions instructions :
       {VectorInstructions::sse2, VectorInstructions::avx2, VectorInstructions::best}) {
    if (!HasVectorInstructions(instructions)) continue;
    for (unsigned rowCount = 1; rowCount <= weightedRowSumMostRows; ++rowCount) {
      for (const size_t count : {size_t{5760}, size_t{45}, longest, size_t{7}}) {
        for (const bool add : {false, true}) {
          SCOPED_TRACE(std::to_string(static_cast<int>(instructions)) + ": " +
                       std::to_string(rowCount) + " rows of " + std::to_string(count) +
                       (add ? ", added" : ""));
          std::vector<uint16_t> expected = start, actual = start;
          WeightedRowSum(expected.data(), rowPointers.data(), weights, rowCount, count, add,
                         VectorInstructions::plain);
          WeightedRowSum(actual.data(), rowPointers.data(), weights, rowCount, count, add,
                         instructions);
          ASSERT_EQ(actual, expected);
        }
      }
    }
  }
}

// The same for rows of 16-bit words, each shifted to its sample first: 10-
// and 12-bit samples at the bottom of the words, and 10-bit ones at the top;
// the plain loop against the definition, every instruction set against
// both.
TEST(WeightedRowSumTest, WordsGiveThePlainSumsOfTheirShiftedSamplesOnEveryInstructionSet) {
  std::mt19937 noise(8);
  constexpr size_t longest = 3840 + 45;
  struct WordCase {
    int bits;
    unsigned shift;
    uint16_t weights[weightedRowSumMostRows];  // within 16-bit sums of such samples
  };
  const WordCase cases[] = {{10, 0, {8, 1, 2, 9, 9, 9, 9, 17}},
                            {12, 0, {2, 1, 1, 3, 2, 3, 2, 2}},
                            {10, 6, {1, 7, 8, 9, 9, 10, 10, 10}}};
  for (const WordCase& c : cases) {
    std::vector<std::vector<uint16_t>> rows(weightedRowSumMostRows, std::vector<uint16_t>(longest));
    for (auto& row : rows)
      for (uint16_t& word : row)
        word = static_cast<uint16_t>((noise() % (1u << c.bits)) << c.shift);
    std::vector<const uint16_t*> rowPointers;
    for (const auto& row : rows) rowPointers.push_back(row.data());
    std::vector<uint16_t> start(longest);
    for (uint16_t& value : start) value = static_cast<uint16_t>(noise() % 512);
    for (unsigned rowCount = 1; rowCount <= weightedRowSumMostRows; ++rowCount) {
      for (const size_t count : {size_t{3840}, size_t{45}, longest, size_t{7}}) {
        for (const bool add : {false, true}) {
          SCOPED_TRACE(std::to_string(c.bits) + " bits shifted by " + std::to_string(c.shift) +
                       ": " + std::to_string(rowCount) + " rows of " + std::to_string(count) +
                       (add ? ", added" : ""));
          std::vector<uint16_t> expected = start;
          for (size_t i = 0; i < count; ++i) {
            uint32_t sum = add ? expected[i] : 0;
            for (unsigned r = 0; r < rowCount; ++r) sum += c.weights[r] * (rows[r][i] >> c.shift);
            expected[i] = static_cast<uint16_t>(sum);
          }
          for (const VectorInstructions instructions :
               {VectorInstructions::plain, VectorInstructions::sse2, VectorInstructions::avx2,
                VectorInstructions::best}) {
            if (!HasVectorInstructions(instructions)) continue;
            std::vector<uint16_t> actual = start;
            WeightedRowSum(actual.data(), rowPointers.data(), c.weights, rowCount, count, add,
                           c.shift, instructions);
            ASSERT_EQ(actual, expected) << static_cast<int>(instructions);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
