// An image ready for JPEG encoding: its 44-byte description and its pixels
// (24-bit blue-green-red rows as the description gives them).
#pragma once

#include <cstdint>

#include "common/bitmap_types.h"

namespace tallowick {

// Tells the reader of an image that is still being drawn how far the drawing
// has come, counting rows as seen on screen from the top.
class RowReadiness {
 public:
  // Returns once at least the top `rows` rows are finished (and their bytes
  // visible to the calling thread); gives how many top rows are.
  virtual uint32_t WaitForRows(uint32_t rows) = 0;

 protected:
  ~RowReadiness() = default;
};

struct FrameImage {
  const CanvasHeaderBlock* description = nullptr;
  const uint8_t* pixels = nullptr;
  // Null when every row is finished; otherwise a reader waits on it before
  // it reads a row.
  RowReadiness* rowsReady = nullptr;
};

}  // namespace tallowick
