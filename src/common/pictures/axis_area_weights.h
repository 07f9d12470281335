// How the pixels of one axis of a picture cover the pixels of the same axis
// of the canvas when the picture is stretched over it by area: the one rule
// of the scaler's area stretch and of the intake's narrowing of rows.
#pragma once

#include <cstdint>
#include <vector>

namespace tallowick {

// Output pixel i covers the source interval [i x S / D, (i + 1) x S / D).
// Measured in units of 1 / (D / gcd(S, D)) source pixels every overlap is a
// whole number, so each output pixel gets integer weights for the run of
// source pixels under it, summing to `total` = S / gcd(S, D).
struct AxisAreaWeights {
  uint32_t total = 0;
  std::vector<uint32_t> firstSource;  // per output pixel
  std::vector<uint32_t> tapStart;     // per output pixel, and one past the last
  std::vector<uint32_t> weights;      // the taps of all output pixels in order

  uint32_t largestWeight() const;
};

// `sourceSize` and `outputSize` are positive.
AxisAreaWeights ComputeAxisAreaWeights(uint32_t sourceSize, uint32_t outputSize);

// The same weights with an equal number of taps for every output pixel, so a
// loop over them has a fixed length: zero weights are added after the real
// ones, or before them where that would reach past the last source pixel.
struct EqualTapWeights {
  uint32_t total = 0;
  uint32_t taps = 0;
  std::vector<uint32_t> firstSource;  // per output pixel
  std::vector<uint32_t> weights;      // `taps` per output pixel
};

EqualTapWeights EqualiseTaps(const AxisAreaWeights& axis, uint32_t sourceSize);

// Nearest by centre: the source pixel under the centre of each output pixel,
// floor((2i + 1) x S / 2D).
std::vector<uint32_t> ComputeAxisNearest(uint32_t sourceSize, uint32_t outputSize);

}  // namespace tallowick
