// An image ready for JPEG encoding: its 44-byte description and its pixels
// (24-bit blue-green-red rows as the description gives them).
#pragma once

#include <cstdint>

#include "common/bitmap_types.h"

namespace tallowick {

struct FrameImage {
  const CanvasHeaderBlock* description = nullptr;
  const uint8_t* pixels = nullptr;
};

}  // namespace tallowick
