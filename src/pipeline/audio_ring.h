// The hand-over of sound between the sound thread and the picture thread: a
// ring of two chunks, filled by the sound side and taken out chunk by chunk
// by the picture side.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/byte_buffer.h"

namespace tallowick {

// Stored in a counter when its writer's stream has ended.
inline constexpr uint32_t StreamEnded = 0xFFFFFFFFu;

// Byte i of the sound stream lives at ring position i mod (2 x
// `audioChunkBytes`); chunk k of the movie is ring half k mod 2. Each side
// waits outside `interleaverLock`: the sound side while the ring has no room
// for its next piece, the picture side until the next chunk's sound is
// complete. Each counter has one writer and is read without the lock by the
// other side. A wait sleeps until a counter changes (every change, the end
// markers included, wakes both sides) and then tests its condition again.
class AudioRing {
 public:
  // `interleaverLock` is shared with the picture side.
  explicit AudioRing(std::mutex& interleaverLock) : interleaverLock_(interleaverLock) {}

  // Sizes the ring (2 x `audioChunkBytes`, every byte 128) and
  // `audioWriteBuffer` (`audioChunkBytes`, zero), both counters 0.
  void Make(uint32_t audioChunkBytes);
  // Sound side. Null `data` marks the end of the sound stream. A block is
  // copied in pieces of at most one chunk, each after waiting for room and
  // each under the lock, so blocks of any length land in stream order.
  void PushAudioData(const uint8_t* data, uint32_t length);
  // Picture side, without the lock: returns once the sound of the next chunk
  // is in the ring, or at once when the sound stream has ended.
  void WaitForChunk() const;
  // Whether the sound of the next chunk is in the ring, or the sound stream
  // has ended, so that `WaitForChunk` would not wait.
  bool ChunkReady() const;
  // Picture side, lock held: copies the half of chunk `k` into
  // `audioWriteBuffer` and advances `audioBytesWritten`. The part of the
  // chunk whose sound has not arrived (the sound ended first) is silence.
  const ByteBuffer& TakeChunk(uint32_t k);
  // Picture side: the picture stream has ended; the sound side never waits
  // again.
  void MarkPicturesEnded();
  // Whether the picture stream has ended: no more sound is taken.
  bool PicturesEnded() const { return audioBytesWritten.load() == StreamEnded; }

  uint32_t audioChunkBytes() const { return audioChunkBytes_; }
  // Lock held: the sound bytes copied into the ring since the start, also
  // once the sound stream has ended.
  uint32_t bytesArrived() const { return bytesArrived_; }

  std::atomic<uint32_t> audioBytesReceived{0};
  std::atomic<uint32_t> audioBytesWritten{0};

 private:
  void WaitForRoom(uint32_t length) const;
  // Lock held.
  void CopyIntoRing(const uint8_t* data, uint32_t length);
  // Stores `value` into `counter` and wakes the other side's wait.
  void StoreCounter(std::atomic<uint32_t>& counter, uint32_t value);

  std::mutex& interleaverLock_;
  // Guards nothing but the sleep of a wait, so that a change made between a
  // wait's test and its sleep still wakes it.
  mutable std::mutex waitLock_;
  mutable std::condition_variable countersChanged_;
  uint32_t audioChunkBytes_ = 0;
  ByteBuffer ring_;
  ByteBuffer audioWriteBuffer_;
  // Sound bytes copied into the ring, kept on after `audioBytesReceived`
  // has become `StreamEnded`. Guarded by the lock.
  uint32_t bytesArrived_ = 0;
};

}  // namespace tallowick
