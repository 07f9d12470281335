/*
 * Passes sound between two threads under one lock and one condition variable. PushAudioData waits
 * for room and copies pieces in; TakeChunk copies a half out, which makes room again. Both byte
 * counts grow from Make on: compared, they show room or a complete chunk, and the arrival count
 * modulo the ring size gives the write position.
 */
#include "pipeline/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace tallowick {

namespace {
constexpr uint8_t silence = 128;
}

void AudioRing::Make(uint32_t audioChunkBytes) {
  MutexLock hold(lock_);
  audioChunkBytes_ = audioChunkBytes;
  ring_.Reset(2 * size_t{audioChunkBytes});
  std::memset(ring_.data(), silence, ring_.size());
  audioWriteBuffer_.Reset(audioChunkBytes);
  audioWriteBuffer_.Clear();
  bytesArrived_ = 0;
  bytesTaken_ = 0;
  soundEnded_ = false;
  picturesEnded_ = false;
  Changed();
}

void AudioRing::PushAudioData(const uint8_t* data, uint32_t length) {
  MutexLock hold(lock_);
  if (data == nullptr) {
    soundEnded_ = true;
    Changed();
    return;
  }
  // A block of length 0 still passes once.
  do {
    const uint32_t piece = std::min(length, audioChunkBytes_);
    // With 1000-byte chunks, 2000 bytes arrived and none taken, the next 1000 wait until a
    // TakeChunk raises the limit from 2000 to 3000.
    while (!picturesEnded_ && bytesArrived_ + piece > bytesTaken_ + 2 * audioChunkBytes_)
      changed_.Wait(lock_);
    CopyIntoRing(data, piece);
    data += piece;
    length -= piece;
  } while (length > 0);
}

void AudioRing::CopyIntoRing(const uint8_t* data, uint32_t length) {
  const uint32_t ringSize = 2 * audioChunkBytes_;
  uint32_t position = bytesArrived_ % ringSize;
  const uint32_t total = bytesArrived_ + length;
  // A piece that crosses the ring's end is split: at position 1700 of 2000, 500 bytes go in as
  // 300, then 200 from position 0.
  while (position + length > ringSize) {
    const uint32_t part = ringSize - position;
    std::memcpy(ring_.data() + position, data, part);
    data += part;
    length -= part;
    position = 0;
  }
  std::memcpy(ring_.data() + position, data, length);
  bytesArrived_ = total;
  Changed();
}

bool AudioRing::ChunkReadyLocked() const {
  // Once the pictures have ended no chunk is waited for.
  return soundEnded_ || picturesEnded_ || bytesTaken_ + audioChunkBytes_ <= bytesArrived_;
}

bool AudioRing::ChunkReady() const {
  MutexLock hold(lock_);
  return ChunkReadyLocked();
}

void AudioRing::WaitForChunk() const {
  MutexLock hold(lock_);
  while (!ChunkReadyLocked()) changed_.Wait(lock_);
}

// Call with k rising by one from 0: the count taken grows by one chunk whatever k is.
const ByteBuffer& AudioRing::TakeChunk(uint32_t k) {
  MutexLock hold(lock_);
  const uint32_t half = (k % 2) * audioChunkBytes_;
  std::memcpy(audioWriteBuffer_.data(), ring_.data() + half, audioChunkBytes_);
  // Whatever of this chunk never arrived is silence, not older sound.
  const uint64_t chunkStart = uint64_t{k} * audioChunkBytes_;
  // With 1000-byte chunks and 2300 bytes arrived, chunk 2 starts at 2000, so 300 bytes are kept
  // and 700 become silence.
  const uint64_t arrivedInChunk =
      bytesArrived_ > chunkStart ? std::min<uint64_t>(bytesArrived_ - chunkStart, audioChunkBytes_)
                                 : 0;
  std::memset(audioWriteBuffer_.data() + arrivedInChunk, silence,
              audioChunkBytes_ - arrivedInChunk);
  bytesTaken_ += audioChunkBytes_;
  Changed();
  return audioWriteBuffer_;
}

void AudioRing::MarkPicturesEnded() {
  MutexLock hold(lock_);
  picturesEnded_ = true;
  Changed();
}

bool AudioRing::PicturesEnded() const {
  MutexLock hold(lock_);
  return picturesEnded_;
}

bool AudioRing::SoundEnded() const {
  MutexLock hold(lock_);
  return soundEnded_;
}

uint32_t AudioRing::bytesArrived() const {
  MutexLock hold(lock_);
  return bytesArrived_;
}

uint32_t AudioRing::bytesTaken() const {
  MutexLock hold(lock_);
  return bytesTaken_;
}

// Both sides wait on the same variable, so waking just one could pick the wrong side.
void AudioRing::Changed() { changed_.NotifyAll(); }

}  // namespace tallowick
