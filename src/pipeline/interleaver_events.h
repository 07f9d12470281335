// What the interleaver tells of its course, for the conversion's driver to
// say in its own words: the pipeline prints nothing itself.
#pragma once

#include <cstdint>

namespace tallowick {

// Content dropped because its time stamps were damaged
// (pipeline/damaged_stamps.h): how many pictures and how many bytes of the
// movie's sound (8000 a second), each with the time, in 100-ns units from
// the start of the movie, at which its stream stood when the first of it
// came.
struct DamagedContent {
  uint64_t pictures = 0;
  int64_t picturesFrom = 0;
  uint64_t soundBytes = 0;
  int64_t soundFrom = 0;
};

class InterleaverEvents {
 public:
  virtual ~InterleaverEvents() = default;

  // Picture thread, lock held, every 300 frames from frame 0: frame
  // `frameCount` is about to be made, at `fps` frames a second.
  virtual void PositionReached(uint32_t frameCount, uint32_t fps) = 0;
  // Picture thread, lock held: the thumbnail was written from frame
  // `frameCount` (at `fps` frames a second).
  virtual void ThumbnailSavedAt(uint32_t frameCount, uint32_t fps) = 0;
  // Main thread, after decoding: no frame reached the thumbnail's time, and
  // the thumbnail was written from the black canvas.
  virtual void BlackThumbnailSaved() = 0;
  // Picture thread, lock held, once: the movie has no room for a further
  // chunk, and no further frame is made.
  virtual void MovieFull() = 0;
  // Main thread, after decoding, once at most: pictures or sound were left
  // out as damaged.
  virtual void DamagedContentLeftOut(const DamagedContent& content) = 0;
};

}  // namespace tallowick
