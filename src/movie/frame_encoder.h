// What the movie writer uses to turn one image into one JPEG stream written at
// the movie file's current position.
#pragma once

#include "common/frame_image.h"

namespace tallowick {

class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;
  // Writes one complete JPEG stream of `image` at the current position of the
  // file the encoder writes into; false when nothing could be encoded.
  virtual bool EncodeFrame(const FrameImage& image, int quality) = 0;
};

}  // namespace tallowick
