// Brings each decoded picture to the movie's output size on a 24-bit canvas
// (blue-green-red, bottom-up), or passes it through when it already has the
// canvas's geometry.
#pragma once

#include <cstdint>

#include "common/bitmap_types.h"
#include "common/frame_image.h"

namespace tallowick {

class FrameScaler {
 public:
  // Makes the canvas, black; prints one of the canvas failure messages and
  // gives false when it cannot.
  bool CreateCanvas(int32_t width, int32_t height, bool smoothing, bool adjustSize);
  // Every canvas byte 0.
  void ClearCanvas();
  // The image of one picture described by `format`: its own pixels when it
  // has the canvas's width, height and 24 bits, the canvas after drawing
  // otherwise.
  FrameImage PrepareImage(const BitmapInfoHeader& format, const uint8_t* bits);
  // The canvas header block with the canvas pixels as they are.
  FrameImage CanvasImage() const;
  void DestroyCanvas();

  // ... canvas storage (defined by the implementation)
};

}  // namespace tallowick
