// The conversion of canvas pixels from Y, Cb and Cr to the canvas's blue,
// green and red with one picture's colours: by the matrix alone
// (`YCbCrToBgr`) where the picture's light is shown as it is, SDR with
// BT.709 primaries; through linear light (`LinearLightToBgr`) for PQ, HLG
// and BT.2020 primaries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pictures/ycbcr_picture.h"
#include "common/vector_instructions.h"
#include "scaler/colours/linear_light_to_bgr.h"
#include "scaler/colours/ycbcr_to_bgr.h"

namespace tallowick {

class PictureColours {
 public:
  // Takes the colours of `picture` (matrix, range, sample bits, primaries,
  // transfer and content peak); allocates nothing, and does nothing when
  // they are those of the picture before.
  void Prepare(const PlanarPicture& picture);

  // Pixels k < count: bgr[3k], bgr[3k + 1], bgr[3k + 2] from y[k], cb[k],
  // cr[k] (levels with `YCbCrToBgr::fractionBits` bits below the point,
  // each at most `YCbCrToBgr::largestValue`). Writes exactly 3 x count
  // bytes. `instructions` must be one the processor has; every one gives
  // the same bytes.
  void ConvertRow(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, size_t count,
                  uint8_t* bgr, VectorInstructions instructions = VectorInstructions::best) const {
    if (linearLight_) {
      linearLightConversion_.ConvertRow(y, cb, cr, count, bgr, instructions);
    } else {
      matrixConversion_.ConvertRow(y, cb, cr, count, bgr, instructions);
    }
  }

 private:
  // What the conversion is made for.
  struct Colours {
    YCbCrColours colours;
    int sampleBits;
    uint32_t contentPeak;

    bool operator==(const Colours& other) const {
      return colours == other.colours && sampleBits == other.sampleBits &&
             contentPeak == other.contentPeak;
    }
  };

  bool prepared_ = false;
  Colours colours_{};
  bool linearLight_ = false;
  YCbCrToBgr matrixConversion_;
  LinearLightToBgr linearLightConversion_;
};

}  // namespace tallowick
