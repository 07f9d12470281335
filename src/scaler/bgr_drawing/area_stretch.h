// The smoothing stretch: every canvas pixel becomes the area-weighted average
// of the part of the picture that maps onto it, rounded to nearest.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pictures/axis_area_weights.h"
#include "scaler/bgr_drawing/paired_tap_kernel.h"
#include "scaler/dib_views.h"
#include "scaler/rounded_divider.h"

namespace tallowick {

// Separable and exact: each canvas row first sums the picture rows under it
// with their vertical weights into one row of integers, then each canvas
// pixel sums the columns of that row under it with their horizontal weights
// and is divided by the product of both totals. The weights depend only on
// the pair of sizes and are kept until the picture size changes; every
// canvas row is computed on its own, so the rows can be shared out among
// workers (each with its own scratch row) without changing a byte.
class AreaStretch {
 public:
  // Makes the weights and `workers` scratch rows for pictures of this size
  // unless they are already the ones held.
  void Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t canvasWidth, int32_t canvasHeight,
               unsigned workers);
  // Draws canvas rows [begin, end) with scratch row `worker`.
  void DrawRows(const SourcePicture& source, const CanvasPixels& canvas, int32_t begin, int32_t end,
                unsigned worker);
  void Release();

 private:
  template <typename Sum>
  void DrawRowsWith(const SourcePicture& source, const CanvasPixels& canvas, int32_t begin,
                    int32_t end, Sum* sums) const;
  template <typename Sum>
  void SumRow(const SourcePicture& source, int32_t canvasRow, Sum* sums) const;
  template <typename Sum>
  void DivideRow(const Sum* sums, uint8_t* out, int32_t width) const;

  // How wide the column sums of one row must be.
  enum class SumWidth { bits16, bits32, bits64 };

  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t canvasWidth_ = 0;
  int32_t canvasHeight_ = 0;
  EqualTapWeights columns_;
  AxisAreaWeights rows_;
  RoundedDivider divider_;
  bool paired_ = false;  // whether `pairedKernel_` does the horizontal step
  PairedTapKernel pairedKernel_;
  SumWidth sumWidth_ = SumWidth::bits32;
  // One row of sums per worker, in the width the sums need.
  struct Scratch {
    std::vector<uint16_t> bits16;
    std::vector<uint32_t> bits32;
    std::vector<uint64_t> bits64;
  };
  std::vector<Scratch> scratch_;
};

}  // namespace tallowick
