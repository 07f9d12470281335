// The hand-over of sound between the sound thread and the picture thread: a
// ring of two chunks, filled by the sound side and taken out chunk by chunk
// by the picture side.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/byte_buffer.h"

namespace tallowick {

// Stored in a counter when its writer's stream has ended.
inline constexpr uint32_t StreamEnded = 0xFFFFFFFFu;

class AudioRing {
 public:
  // `interleaverLock` is shared with the picture side.
  explicit AudioRing(std::mutex& interleaverLock) : interleaverLock_(interleaverLock) {}

  // Sizes the ring (2 x `audioChunkBytes`, every byte 128) and
  // `audioWriteBuffer` (`audioChunkBytes`, zero), both counters 0.
  void Make(uint32_t audioChunkBytes);
  // Sound side. Null `data` marks the end of the sound stream.
  void PushAudioData(const uint8_t* data, uint32_t length);
  // Picture side, without the lock: returns once the sound of the next chunk
  // is in the ring, or at once when the sound stream has ended.
  void WaitForChunk() const;
  // Picture side, lock held: copies the half of chunk `k` into
  // `audioWriteBuffer` and advances `audioBytesWritten`.
  const ByteBuffer& TakeChunk(uint32_t k);
  // Picture side: the picture stream has ended; the sound side never waits
  // again.
  void MarkPicturesEnded();

  std::atomic<uint32_t> audioBytesReceived{0};
  std::atomic<uint32_t> audioBytesWritten{0};

  // ... ring storage, audioWriteBuffer (defined by the implementation)

 private:
  std::mutex& interleaverLock_;
  uint32_t audioChunkBytes_ = 0;
};

}  // namespace tallowick
