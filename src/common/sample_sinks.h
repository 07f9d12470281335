// Where the decoding side hands its samples: pictures and sound, each on its
// own streaming thread.
#pragma once

#include <cstdint>
#include <memory>

#include "common/pictures/bitmap_types.h"
#include "common/pictures/ycbcr_picture.h"

namespace tallowick {

// The pixels of one decoded picture. The pointer keeps them valid for as
// long as any copy of it lives, so that a sink may keep a picture past the
// call that handed it over.
using PictureBits = std::shared_ptr<const uint8_t>;

// The pixels of one picture as handed over: 24-bit rows laid out as the
// picture's bitmap header gives them, from `bits` on; or, when `planes`
// names a luma plane, the planes of a YCbCr picture of 8, 10 or 12 bits (the
// decoder's own, the bitmap header then giving only their size), which
// `bits` keeps valid. `length` is the bytes of the rows, or of the planes unpadded.
struct PicturePixels {
  PictureBits bits;
  int32_t length = 0;
  PlanarPicture planes;

  bool planar() const { return planes.luma != nullptr; }
};

// The start time of a block of sound that carries none.
inline constexpr int64_t NoTimeStamp = INT64_MIN;

class PictureSink {
 public:
  virtual ~PictureSink() = default;
  // One decoded picture in the format `format`, starting at `startTime` and
  // lasting `duration` (100-ns units from the start of the file; a duration
  // of 0 is not known). Null `pixels.bits` marks the end of the picture
  // stream.
  virtual void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                               PicturePixels pixels) = 0;
  // How many columns the sink's drawing averages each stored row of YCbCr
  // pictures like `picture` (its geometry, no planes) into, every plane over
  // its own width (the exact area average of each column's part of the
  // row): pictures whose rows are narrowed to a whole multiple of that many
  // columns beforehand are drawn the same, to the rounding of the narrowed
  // samples. 0 when the drawing takes each sample on its own (nearest,
  // centred). Asked on a streaming thread once the sink is ready to draw.
  virtual int32_t AreaColumnsOf(const PlanarPicture& picture) const {
    (void)picture;
    return 0;
  }
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // One block of 8000 Hz, 8-bit unsigned mono sound starting at `startTime`
  // (100-ns units from the start of the file, the pictures' time line), or
  // `NoTimeStamp`. Null `data` marks the end of the sound stream.
  virtual void PushAudioData(int64_t startTime, const uint8_t* data, int32_t length) = 0;
};

}  // namespace tallowick
