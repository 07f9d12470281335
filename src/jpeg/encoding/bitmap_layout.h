// Where the rows of a device-independent bitmap lie, read from one of the
// three picture descriptions the encoder accepts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

struct BitmapLayout {
  int32_t width = 0;
  uint32_t rowCount = 0;  // magnitude of the height
  int32_t stride = 0;     // bytes from one row in memory to the next
  bool bottomUp = false;  // the first row in memory is the picture's bottom row
  uint16_t bitCount = 0;
};

// `description` is a 24-byte BitmapRecord, a 40-byte BitmapInfoHeader or a
// 44-byte CanvasHeaderBlock, told apart by `descriptionSize`; false for any
// other size. The record's own stride is used when it is above 0; otherwise
// the stride is the row size padded to 4 bytes.
bool ReadBitmapLayout(const void* description, size_t descriptionSize, BitmapLayout& layout);

}  // namespace tallowick
