#include "scaler/planar_drawing/plane_tap_kernel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/pictures/axis_area_weights.h"

namespace tallowick {
namespace {

struct TapCase {
  uint32_t sourceWidth, outputs;  // of the axis
  uint32_t rowTotal;              // sums up to 2^bits - 1 times this
  bool vectorised;                // whether the vector code takes it
  const char* what;
  int bits = 8;  // of the samples summed
};

// Each instruction set against the plain loop for every kind of axis the
// vector code has a form for, over whole rows and over runs that start and
// end anywhere (as the bands of a turned picture ask), with sums up to the
// largest the vertical weights give.
TEST(PlaneTapKernelTest, EveryInstructionSetGivesThePlainAverages) {
  const TapCase cases[] = {
      {1920, 320, 9, true, "6 taps, sums within the signed range"},
      {960, 320, 9, true, "3 taps"},
      {3840, 320, 9, true, "12 taps: two blocks"},
      {7680, 320, 4, true, "24 taps: three blocks"},
      {640, 320, 257, true, "sums above the signed range"},
      {317, 320, 5, true, "enlarging: one or two taps"},
      {160, 320, 1, true, "each column twice"},
      {1919, 320, 2, true, "6 or 7 taps, weights up to 320"},
      {33, 24, 255, true, "few outputs"},
      {1081, 8, 1, true, "136 taps"},
      {1920, 320, 9, true, "10-bit samples", 10},
      {3840, 320, 16, true, "12-bit samples, sums above the signed range", 12},
      {640, 320, 258, false, "sums wider than 16 bits"},
      {640, 320, 65, false, "10-bit sums wider than 16 bits", 10},
      {200000, 2, 1, false, "a column total beyond the multiply-add"},
  };
  std::mt19937 noise(5);
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EqualTapWeights columns =
        EqualiseTaps(ComputeAxisAreaWeights(c.sourceWidth, c.outputs), c.sourceWidth);
    PlaneTapKernel kernel;
    kernel.Prepare(columns, c.rowTotal, c.bits);
    EXPECT_EQ(kernel.vectorised(), c.vectorised);
    const uint32_t largestSum = ((1u << c.bits) - 1) * c.rowTotal;
    std::vector<uint16_t> sums(c.sourceWidth + PlaneTapKernel::overread);
    for (size_t i = 0; i < c.sourceWidth; ++i)
      sums[i] = static_cast<uint16_t>(i % 7 == 0 ? largestSum : noise() % (largestSum + 1));
    // Whatever lies past the row is weighed with zeros.
    for (size_t i = c.sourceWidth; i < sums.size(); ++i) sums[i] = static_cast<uint16_t>(noise());
    const int32_t outputs = static_cast<int32_t>(c.outputs);
    std::vector<std::pair<int32_t, int32_t>> runs = {{0, outputs}};
    for (int i = 0; i < 20; ++i) {
      const int32_t begin = static_cast<int32_t>(noise() % c.outputs);
      runs.emplace_back(begin, begin + 1 + static_cast<int32_t>(noise() % (c.outputs - begin)));
    }
    for (const VectorInstructions instructions :
         {VectorInstructions::sse2, VectorInstructions::avx2, VectorInstructions::best}) {
      if (!HasVectorInstructions(instructions)) continue;
      for (const auto& [begin, end] : runs) {
        SCOPED_TRACE(std::to_string(static_cast<int>(instructions)) + ": outputs " +
                     std::to_string(begin) + " to " + std::to_string(end));
        std::vector<uint16_t> expected(c.outputs + 1, 0xABCD), actual(c.outputs + 1, 0xABCD);
        kernel.AverageRow(sums.data(), begin, end, expected.data(), VectorInstructions::plain);
        kernel.AverageRow(sums.data(), begin, end, actual.data(), instructions);
        ASSERT_EQ(actual, expected);
        ASSERT_EQ(actual[static_cast<size_t>(end - begin)], 0xABCD);
      }
    }
  }
}

// The plain loop itself, for 16-bit and 32-bit sums: the weighted sum over
// the output's area, divided by both totals with the fraction kept, rounded
// to nearest.
TEST(PlaneTapKernelTest, AveragesKeepTheFractionAndRoundToNearest) {
  // Three columns into two outputs: 1.5 columns each, a total of 3.
  const EqualTapWeights columns = EqualiseTaps(ComputeAxisAreaWeights(3, 2), 3);
  PlaneTapKernel kernel;
  kernel.Prepare(columns, 2);  // two rows of weight 1: a divisor of 6
  const uint16_t narrow[3 + PlaneTapKernel::overread] = {100, 7, 510};
  const uint32_t wide[3 + PlaneTapKernel::overread] = {100, 7, 510};
  for (const VectorInstructions instructions :
       {VectorInstructions::plain, VectorInstructions::best}) {
    uint16_t out[2] = {};
    kernel.AverageRow(narrow, 0, 2, out, instructions);
    // (2 x 100 + 7) / 6 and (7 + 2 x 510) / 6, in 1/128 levels.
    EXPECT_EQ(out[0], 4416);   // 34.5 x 128 = 4416
    EXPECT_EQ(out[1], 21909);  // 171.1666... x 128 = 21909.33
  }
  uint16_t out[2] = {};
  kernel.AverageRow(wide, 0, 2, out);
  EXPECT_EQ(out[0], 4416);
  EXPECT_EQ(out[1], 21909);

  // 10-bit samples are levels a quarter of their values, 12-bit ones a
  // sixteenth: the same sums come out 4 and 16 times smaller, the fraction
  // kept.
  const uint16_t deep[3 + PlaneTapKernel::overread] = {100, 7, 2046};
  for (const auto& [bits, first, second] :
       {std::tuple{10, 1104, 21861}, std::tuple{12, 276, 5465}}) {
    SCOPED_TRACE(bits);
    kernel.Prepare(columns, 2, bits);
    for (const VectorInstructions instructions :
         {VectorInstructions::plain, VectorInstructions::best}) {
      uint16_t averages[2] = {};
      kernel.AverageRow(deep, 0, 2, averages, instructions);
      // (2 x 100 + 7) / 6 = 34.5 and (7 + 2 x 2046) / 6 = 683.1666...
      // samples, in 1/128 levels: times 32 at 10 bits (21861.33), times 8
      // at 12 (5465.33).
      EXPECT_EQ(averages[0], first);
      EXPECT_EQ(averages[1], second);
    }
  }
}

}  // namespace
}  // namespace tallowick
