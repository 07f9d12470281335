// The horizontal step of the smoothing for one plane: a row of column sums
// (one channel, each the weighted sum of the plane rows under a canvas row)
// weighed with each output's horizontal taps and divided by both totals,
// giving the area averages on the scale of 8-bit levels with
// `YCbCrToBgr::fractionBits` bits below the point, rounded to nearest
// (halves up). Samples of more bits come to that scale by their place: a
// 10-bit sample v is the level v / 4, an average of them comes 5 bits below
// the point where 8-bit ones come 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pictures/axis_area_weights.h"
#include "common/vector_instructions.h"
#include "scaler/rounded_divider.h"

namespace tallowick {

// For 16-bit sums the vector code takes eight taps of an output at once with
// the multiply-add of 16-bit pairs (sums above the signed range shifted down
// by 32768 and the shift added back), four outputs at a time with SSE2 and
// eight with AVX2, and divides with the divider's short multiplier; it gives
// exactly the plain loop's values. Wider sums, and weights or totals the
// vector code cannot take, go through the plain loop whatever is asked.
class PlaneTapKernel {
 public:
  // Values past the last tap of the last output that a step may read (with
  // zero weights): a row of sums must be followed by that many readable
  // values.
  static constexpr size_t overread = 8;

  // Makes the kernel for these weights and column sums of samples of
  // `sampleBits` bits (8 to 15), each sum at most (2^sampleBits - 1) x
  // `rowTotal` (the vertical weights' total).
  void Prepare(const EqualTapWeights& columns, uint32_t rowTotal, int sampleBits = 8);
  // Whether 16-bit sums go through the vector code.
  bool vectorised() const { return vectorised_; }

  // out[k] for k < end - begin: the average of output begin + k, from
  // `sums` indexed by source column (the columns the outputs' taps cover,
  // and `overread` values after them, must be readable).
  void AverageRow(const uint16_t* sums, int32_t begin, int32_t end, uint16_t* out,
                  VectorInstructions instructions = VectorInstructions::best) const;
  void AverageRow(const uint32_t* sums, int32_t begin, int32_t end, uint16_t* out) const;

  // The first source column the taps of output `x` read, and one past the
  // last.
  uint32_t firstColumn(int32_t x) const { return columns_.firstSource[static_cast<size_t>(x)]; }
  uint32_t endColumn(int32_t x) const { return firstColumn(x) + columns_.taps; }

 private:
  template <typename Sum>
  void AveragePlain(const Sum* sums, int32_t begin, int32_t end, uint16_t* out) const;

  EqualTapWeights columns_;
  RoundedDivider divider_;  // of the weighted sums shifted up by `fractionShift_`
  // The bits below the point that the samples' sums get before the division.
  int fractionShift_ = 0;
  bool vectorised_ = false;
  // For the vector code: 8 x `blocks_` weights per output, zero after its
  // taps; and what the shift of the sums takes off each weighted sum.
  uint32_t blocks_ = 0;
  std::vector<int16_t> blockWeights_;
  // For AVX2: per output x, each block of x beside the same block of x + 4.
  std::vector<int16_t> pairedWeights_;
  uint16_t sumFlip_ = 0;
  uint32_t flipCorrection_ = 0;
  // The vector code's division: ((value + half) x multiplier) >> shift.
  uint32_t divisionHalf_ = 0;
  uint32_t divisionMultiplier_ = 1;
  unsigned divisionShift_ = 0;
};

}  // namespace tallowick
