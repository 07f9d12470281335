// The hand-over of sound between the sound thread and the picture thread: a
// ring of two chunks, filled by the sound side and taken out chunk by chunk
// by the picture side.
#pragma once

#include <cstdint>

#include "common/byte_buffer.h"
#include "common/threads/mutex.h"

namespace tallowick {

// Byte i of the sound stream lives at ring position i mod (2 x
// `audioChunkBytes`); chunk k of the movie is ring half k mod 2. The ring
// counts the sound bytes arrived and taken, and knows whether each stream
// has ended; every operation takes the ring's lock for itself, so neither
// side holds a lock of the ring's between calls. Each side waits in the
// ring: the sound side while the ring has no room for its next piece, the
// picture side until the next chunk's sound is complete; every change of a
// count or an end wakes both.
class AudioRing {
 public:
  // Sizes the ring (2 x `audioChunkBytes`, every byte 128) and the write
  // buffer (`audioChunkBytes`, zero); both counters 0, neither stream ended.
  void Make(uint32_t audioChunkBytes);
  // Sound side. Null `data` marks the end of the sound stream. A block is
  // copied in pieces of at most one chunk, each after waiting for room, so
  // blocks of any length land in stream order.
  void PushAudioData(const uint8_t* data, uint32_t length);
  // Picture side: returns once the sound of the next chunk is in the ring,
  // or at once when the sound stream (or the picture stream) has ended.
  void WaitForChunk() const;
  // Whether the sound of the next chunk is in the ring, or a stream has
  // ended, so that `WaitForChunk` would not wait.
  bool ChunkReady() const;
  // Picture side: copies the half of chunk `k` into the write buffer and
  // counts its bytes taken. The part of the chunk whose sound has not
  // arrived (the sound ended first) is silence. The buffer is the picture
  // side's until its next call.
  const ByteBuffer& TakeChunk(uint32_t k);
  // Picture side: the picture stream has ended; the sound side never waits
  // again.
  void MarkPicturesEnded();
  // Whether the picture stream has ended: no more sound is taken.
  bool PicturesEnded() const;
  // Whether the sound stream has ended.
  bool SoundEnded() const;

  uint32_t audioChunkBytes() const { return audioChunkBytes_; }
  // The sound bytes copied into the ring since the start, also once the
  // sound stream has ended.
  uint32_t bytesArrived() const;
  // The sound bytes taken out of the ring since the start.
  uint32_t bytesTaken() const;

 private:
  bool ChunkReadyLocked() const REQUIRES(lock_);
  void CopyIntoRing(const uint8_t* data, uint32_t length) REQUIRES(lock_);
  // Wakes both sides' waits; after any change of what they wait for.
  void Changed() REQUIRES(lock_);

  // Set by `Make`, before either side runs.
  uint32_t audioChunkBytes_ = 0;
  mutable Mutex lock_;
  mutable CondVar changed_;
  ByteBuffer ring_ GUARDED_BY(lock_);
  // The picture side's; written under the lock, beside the ring.
  ByteBuffer audioWriteBuffer_;
  uint32_t bytesArrived_ GUARDED_BY(lock_) = 0;
  uint32_t bytesTaken_ GUARDED_BY(lock_) = 0;
  bool soundEnded_ GUARDED_BY(lock_) = false;
  bool picturesEnded_ GUARDED_BY(lock_) = false;
};

}  // namespace tallowick
