// The horizontal step of the smoothing stretch for 16-bit column sums, two
// taps at a time with SSE2's multiply-add of 16-bit pairs. Gives the same
// bytes as the plain loop; used only where every value fits the 16-bit
// signed lanes and every weighted sum fits 31 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pictures/axis_area_weights.h"
#include "scaler/rounded_divider.h"

namespace tallowick {

class PairedTapKernel {
 public:
  // Whether the kernel is available and exact for these weights, with column
  // sums of at most 255 x `rowTotal`.
  static bool Suits(const EqualTapWeights& columns, uint32_t rowTotal);
  // Values past the end of a row of sums that the kernel may read (with a
  // zero weight); the row must be followed by that many readable values.
  static constexpr size_t overread = 4;

  void Prepare(const EqualTapWeights& columns);
  void DivideRow(const uint16_t* sums, uint8_t* out, int32_t width,
                 const RoundedDivider& divide) const;

 private:
  bool avx2_ = false;  // two canvas pixels at a time where the divider allows it
  uint32_t pairs_ = 0;
  std::vector<uint32_t> firstSource_;
  std::vector<int16_t> weightPairs_;  // per output pixel and pair: w0 w1 w0 w1 w0 w1 w0 w1
};

}  // namespace tallowick
