// How the samples of an agreed media type are laid out, as the streaming
// side must produce them.
#pragma once

#include <cstddef>

#include "intake/platform/ffmpeg_owners.h"
#include "intake/platform/media_type.h"

namespace tallowick {

struct PictureDelivery {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  // The picture as delivered, after any turn.
  int width = 0;
  int height = 0;
  // Rows stored from the bottom up, as device-independent bitmaps are.
  bool bottomUp = false;
  // Each row starts on a multiple of this many bytes.
  int rowAlignment = 1;
  // Clockwise turn applied to the decoded picture: 0, 90, 180 or 270.
  int rotation = 0;
  size_t bytes = 0;
};

struct SoundDelivery {
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;  // packed
  int channels = 0;
  int rate = 0;
  int blockAlign = 0;  // bytes of one sample of all channels
};

// False when the type is not one of decoded pictures that can be produced.
bool PictureDeliveryFor(const MediaType& type, PictureDelivery* delivery);
// False when the type's wave format is not packed PCM or floating-point
// sound that can be produced.
bool SoundDeliveryFor(const MediaType& type, SoundDelivery* delivery);

}  // namespace tallowick
