// An image ready for JPEG encoding: its 44-byte description and its pixels
// (24-bit blue-green-red rows as the description gives them); and, for an
// image whose rows may still be being drawn, how far they are.
#pragma once

#include <cstdint>

#include "common/pictures/bitmap_types.h"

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
};

}  // namespace tallowick
