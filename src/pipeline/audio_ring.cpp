#include "pipeline/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace tallowick {

namespace {
constexpr uint8_t silence = 128;
}

void AudioRing::Make(uint32_t audioChunkBytes) {
  audioChunkBytes_ = audioChunkBytes;
  ring_.Reset(2 * size_t{audioChunkBytes});
  std::memset(ring_.data(), silence, ring_.size());
  audioWriteBuffer_.Reset(audioChunkBytes);
  audioWriteBuffer_.Clear();
  bytesArrived_ = 0;
  StoreCounter(audioBytesReceived, 0);
  StoreCounter(audioBytesWritten, 0);
}

void AudioRing::PushAudioData(const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    StoreCounter(audioBytesReceived, StreamEnded);
    return;
  }
  // A block of length 0 still takes and releases the lock once.
  do {
    const uint32_t piece = std::min(length, audioChunkBytes_);
    WaitForRoom(piece);
    {
      std::lock_guard<std::mutex> hold(interleaverLock_);
      CopyIntoRing(data, piece);
    }
    data += piece;
    length -= piece;
  } while (length > 0);
}

void AudioRing::WaitForRoom(uint32_t length) const {
  std::unique_lock<std::mutex> sleep(waitLock_);
  countersChanged_.wait(sleep, [this, length] {
    const uint32_t written = audioBytesWritten.load();
    if (written == StreamEnded) return true;
    return audioBytesReceived.load() + length <= written + 2 * audioChunkBytes_;
  });
}

void AudioRing::CopyIntoRing(const uint8_t* data, uint32_t length) {
  const uint32_t ringSize = 2 * audioChunkBytes_;
  uint32_t position = bytesArrived_ % ringSize;
  const uint32_t total = bytesArrived_ + length;
  while (position + length > ringSize) {
    const uint32_t part = ringSize - position;
    std::memcpy(ring_.data() + position, data, part);
    data += part;
    length -= part;
    position = 0;
  }
  std::memcpy(ring_.data() + position, data, length);
  bytesArrived_ = total;
  if (audioBytesReceived.load() != StreamEnded) StoreCounter(audioBytesReceived, total);
}

bool AudioRing::ChunkReady() const {
  return audioBytesWritten.load() + audioChunkBytes_ <= audioBytesReceived.load();
}

void AudioRing::WaitForChunk() const {
  std::unique_lock<std::mutex> sleep(waitLock_);
  countersChanged_.wait(sleep, [this] { return ChunkReady(); });
}

const ByteBuffer& AudioRing::TakeChunk(uint32_t k) {
  const uint32_t half = (k % 2) * audioChunkBytes_;
  std::memcpy(audioWriteBuffer_.data(), ring_.data() + half, audioChunkBytes_);
  // Whatever of this chunk never arrived is silence, not older sound.
  const uint64_t chunkStart = uint64_t{k} * audioChunkBytes_;
  const uint64_t arrivedInChunk =
      bytesArrived_ > chunkStart ? std::min<uint64_t>(bytesArrived_ - chunkStart, audioChunkBytes_)
                                 : 0;
  std::memset(audioWriteBuffer_.data() + arrivedInChunk, silence,
              audioChunkBytes_ - arrivedInChunk);
  StoreCounter(audioBytesWritten, audioBytesWritten.load() + audioChunkBytes_);
  return audioWriteBuffer_;
}

void AudioRing::MarkPicturesEnded() { StoreCounter(audioBytesWritten, StreamEnded); }

void AudioRing::StoreCounter(std::atomic<uint32_t>& counter, uint32_t value) {
  counter.store(value);
  // A wait that has tested the counters before the store either still holds
  // the lock, and sleeps before this takes it, or already sleeps.
  { std::lock_guard<std::mutex> between(waitLock_); }
  countersChanged_.notify_all();
}

}  // namespace tallowick
