// The conversion of canvas pixels whose light is not shown as it stands: HDR
// pictures (PQ or HLG) and pictures of BT.2020 primaries, brought to the
// canvas's blue, green and red in SDR BT.709 through linear light.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pictures/ycbcr_picture.h"
#include "common/vector_instructions.h"
#include "scaler/colours/tone_curve.h"

namespace tallowick {

// Each canvas pixel, from Y, Cb and Cr (levels with 7 bits below the point,
// as `YCbCrToBgr` takes them):
//   1. the matrix and range give the signal's red, green and blue, held to
//      0..1;
//   2. to linear light in units of SDR white: PQ's light (SMPTE ST 2084) with
//      the HDR reference white of 203 cd/m2 (ITU-R BT.2408) as white; HLG's
//      scene light (ARIB STD-B67) through its OOTF for a display of
//      1,000 cd/m2 (system gamma 1.2, on the luminance), likewise with
//      203 cd/m2 as white; SDR light through BT.1886 (gamma 2.4);
//   3. BT.2020 primaries to BT.709 ones;
//   4. a colour outside BT.709 (a channel below 0, or for SDR above 1) is
//      taken towards the grey of its own luminance, which keeps its hue, as
//      far as it takes to bring every channel within 2% of its brightest one
//      of the inside; the little left over, what the coding's steps alone
//      put outside, is clipped;
//   5. encoded for BT.709 SDR (the inverse of BT.1886's gamma 2.4);
//   6. HDR only: the brightest channel s of the encoded colour goes through
//      the tone curve (tone_curve.h), all three scaled alike (no hue or
//      saturation shift): s itself up to a knee just above 100 cd/m2, then
//      rolled off to reach 1 at the content's peak; the reference white
//      comes some way below the canvas's white, and the light above it is
//      spread over the levels left;
//   7. rounded to 0..255.
// Greys stay grey (the channels within a level of each other); a brighter
// signal never gives a darker grey, nor a colour whose brightest channel is
// lower. The functions of light come from tables made once for the
// process; a pixel costs a few lookups and multiplies. Pictures that need
// none of this go through `YCbCrToBgr`.
class LinearLightToBgr {
 public:
  // Of SDR white in HDR light, cd/m2.
  static constexpr double referenceWhite = 203;
  // The peak taken for PQ content that does not give its own, and for HLG.
  static constexpr double defaultPeak = 1000;

  LinearLightToBgr() = default;
  // For pictures of these colours (`contentPeak` 0 for not known) whose
  // samples have `sampleBits` bits.
  LinearLightToBgr(ColourMatrix matrix, ColourRange range, int sampleBits,
                   ColourPrimaries primaries, TransferFunction transfer, uint32_t contentPeak);

  // Pixels k < count: bgr[3k], bgr[3k + 1], bgr[3k + 2] from y[k], cb[k],
  // cr[k]. Writes exactly 3 x count bytes. `instructions` must be one the
  // processor has; every one gives the same bytes.
  void ConvertRow(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, size_t count,
                  uint8_t* bgr, VectorInstructions instructions = VectorInstructions::best) const;

  // The tone curve of step 6.
  const ToneCurve& toneCurve() const { return tone_; }

  // What a conversion is made of.
  struct Numbers {
    TransferFunction transfer = TransferFunction::sdr;
    bool convertPrimaries = false;
    // Signal = (value - offset) x scale, for luma and for the colour
    // differences.
    float lumaOffset = 0, lumaScale = 0, chromaOffset = 0, chromaScale = 0;
    // The matrix: red from Cr, green from Cb and Cr, blue from Cb.
    float redFromCr = 0, greenFromCb = 0, greenFromCr = 0, blueFromCb = 0;
  };

 private:
  Numbers numbers_;
  ToneCurve tone_;
};

}  // namespace tallowick
