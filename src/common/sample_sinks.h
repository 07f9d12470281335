// Where the decoding side hands its samples: pictures and sound, each on its
// own streaming thread.
#pragma once

#include <cstdint>

#include "common/bitmap_types.h"

namespace tallowick {

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // One decoded picture in the format `format`, starting at `startTime`
  // (100-ns units). Null `bits` marks the end of the picture stream.
  virtual void PushVideoSample(const VideoInfoHeader& format, int64_t startTime,
                               const uint8_t* bits, int32_t length) = 0;
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // One block of 8000 Hz, 8-bit unsigned mono sound. Null `data` marks the
  // end of the sound stream.
  virtual void PushAudioData(const uint8_t* data, int32_t length) = 0;
};

}  // namespace tallowick
