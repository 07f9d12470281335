// The stretch without smoothing: every canvas pixel takes the picture pixel
// under its centre, so rows and columns are dropped or repeated.
#pragma once

#include <cstdint>
#include <vector>

#include "scaler/dib_views.h"

namespace tallowick {

class NearestStretch {
 public:
  // Makes the row and column maps for pictures of this size unless they are
  // already the ones held.
  void Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t canvasWidth,
               int32_t canvasHeight);
  // Draws canvas rows [begin, end).
  void DrawRows(const SourcePicture& source, const CanvasPixels& canvas, int32_t begin,
                int32_t end) const;
  void Release();

 private:
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t canvasWidth_ = 0;
  int32_t canvasHeight_ = 0;
  std::vector<uint32_t> sourceRows_;
  std::vector<size_t> sourceColumnOffsets_;  // in bytes
};

}  // namespace tallowick
