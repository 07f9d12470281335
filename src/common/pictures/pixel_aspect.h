// The shape of the pixels of a picture as shown, for drawing it in its own
// proportions.
#pragma once

#include <cstdint>

namespace tallowick {

// One pixel is `x` wide to `y` high (both positive); 1:1 for square pixels.
struct PixelAspect {
  uint32_t x = 1;
  uint32_t y = 1;

  bool operator==(const PixelAspect& other) const { return x == other.x && y == other.y; }
  bool operator!=(const PixelAspect& other) const { return !(*this == other); }
};

}  // namespace tallowick
