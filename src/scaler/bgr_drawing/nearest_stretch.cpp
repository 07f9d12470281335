/*
 * Looks up, for each canvas pixel, the one picture pixel it copies. `Prepare` makes the two maps,
 * and `DrawRows` only reads them, so several threads can draw different rows at once.
 */
#include "scaler/bgr_drawing/nearest_stretch.h"

#include "common/pictures/axis_area_weights.h"

namespace tallowick {

void NearestStretch::Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t canvasWidth,
                             int32_t canvasHeight) {
  // Sizes are stored last, after both maps are made, so a match here means that the maps belong to
  // them.
  if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && canvasWidth == canvasWidth_ &&
      canvasHeight == canvasHeight_)
    return;
  sourceRows_ = ComputeAxisNearest(sourceHeight, canvasHeight);
  const std::vector<uint32_t> columns = ComputeAxisNearest(sourceWidth, canvasWidth);
  sourceColumnOffsets_.assign(columns.begin(), columns.end());
  // Scaled to bytes once here, so the pixel loop need not multiply: column 5 becomes offset 15.
  for (size_t& offset : sourceColumnOffsets_) offset *= 3;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  canvasWidth_ = canvasWidth;
  canvasHeight_ = canvasHeight;
}

void NearestStretch::DrawRows(const SourcePicture& source, const CanvasPixels& canvas,
                              int32_t begin, int32_t end) const {
  for (int32_t y = begin; y < end; ++y) {
    const uint8_t* in = source.Row(static_cast<int32_t>(sourceRows_[y]));
    uint8_t* out = canvas.Row(y);
    // The map has one entry per canvas column, so its length also sets how many pixels are
    // written.
    for (const size_t offset : sourceColumnOffsets_) {
      out[0] = in[offset];
      out[1] = in[offset + 1];
      out[2] = in[offset + 2];
      out += 3;
    }
  }
}

void NearestStretch::Release() { *this = NearestStretch(); }

}  // namespace tallowick
