// The conversion of canvas pixels from Y, Cb and Cr to the canvas's blue,
// green and red, with the picture's colour matrix and range, rounded once and
// clipped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vector_instructions.h"
#include "scaler/planar_drawing/planar_picture.h"

namespace tallowick {

// The red and blue weights of the luma of `matrix` (green's is the rest).
void LumaWeights(ColourMatrix matrix, double& kr, double& kb);

// The values taken are levels with `fractionBits` bits below the point (an
// 8-bit sample v is v << fractionBits, a 10-bit one v << (fractionBits - 2)),
// so that an average need not be rounded to a whole level first. The matrix is applied in fixed
// point with coefficients in units of 2^-coefficientBits: the result is within 0.05 of the exact
// value before it is rounded, and exact for a value that is farther than that from a half. Every
// instruction set gives the same bytes.
class YCbCrToBgr {
 public:
  static constexpr int fractionBits = 7;
  // The largest value taken: above a 10-bit or 12-bit sample's top (1023 <<
  // 5, 4095 << 3), which lie a little above the 8-bit top (255 << 7).
  static constexpr uint16_t largestValue = INT16_MAX;
  static constexpr int coefficientBits = 13;

  YCbCrToBgr() : YCbCrToBgr(ColourMatrix::bt601, ColourRange::limited) {}
  // For samples of `sampleBits` bits (8, 10 or 12), which matter in full
  // range only: its top is 2^bits - 1, a little below the 8-bit top's place.
  YCbCrToBgr(ColourMatrix matrix, ColourRange range, int sampleBits = 8);

  // Pixels k < count: bgr[3k], bgr[3k + 1], bgr[3k + 2] from y[k], cb[k],
  // cr[k], each at most `largestValue`. Writes exactly 3 x count bytes.
  // `instructions` must be one the processor has.
  void ConvertRow(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, size_t count,
                  uint8_t* bgr, VectorInstructions instructions = VectorInstructions::best) const;

 private:
  void ConvertPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, size_t begin,
                    size_t count, uint8_t* bgr) const;

  // Coefficients in units of 2^-coefficientBits, each of magnitude below 4.
  int16_t lumaScale_ = 0;
  int16_t blueFromCb_ = 0;
  int16_t greenFromCb_ = 0;
  int16_t greenFromCr_ = 0;
  int16_t redFromCr_ = 0;
  // Black's Y, in the values taken.
  int16_t lumaOffset_ = 0;
};

}  // namespace tallowick
