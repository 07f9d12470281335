/*
 * Works out the rectangle that picture and canvas share when their centres meet, and copies it
 * with one memcpy per row.
 */
#include "scaler/bgr_drawing/centred_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tallowick {

void DrawCentred(const SourcePicture& source, const CanvasPixels& canvas) {
  // Negative when the picture is wider. A picture 8 wide on a canvas 5 wide gives -3 / 2 = -1, so
  // columns 1 to 5 are copied.
  const int64_t left = (int64_t{canvas.width} - source.width) / 2;
  const int64_t top = (int64_t{canvas.height} - source.height) / 2;
  const int64_t firstColumn = std::max<int64_t>(0, -left);
  const int64_t endColumn = std::min<int64_t>(source.width, canvas.width - left);
  const int64_t firstRow = std::max<int64_t>(0, -top);
  const int64_t endRow = std::min<int64_t>(source.height, canvas.height - top);
  // Keeps an empty width from becoming a byte count; empty rows simply end the loop below.
  if (firstColumn >= endColumn) return;
  const size_t bytes = static_cast<size_t>(endColumn - firstColumn) * 3;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint8_t* in = source.Row(static_cast<int32_t>(row)) + firstColumn * 3;
    uint8_t* out = canvas.Row(static_cast<int32_t>(top + row)) + (left + firstColumn) * 3;
    std::memcpy(out, in, bytes);
  }
}

}  // namespace tallowick
