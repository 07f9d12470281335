#include "pipeline/sound_layout.h"

#include <algorithm>
#include <cstring>

#include "common/frame_slot.h"
#include "common/sample_sinks.h"

namespace tallowick {

namespace {

constexpr uint8_t silence = 128;

// The byte of the sound stream nearest `time`; may lie before zero.
WideTime ByteAt(int64_t time) {
  const WideTime units = WideTime{time} + SoundLayout::unitsPerByte / 2;
  WideTime byte = units / SoundLayout::unitsPerByte;
  if (units % SoundLayout::unitsPerByte < 0) --byte;
  return byte;
}

}  // namespace

void SoundLayout::Lay(int64_t startTime, const uint8_t* data, uint32_t length,
                      uint64_t capacityBytes) {
  if (ring_.PicturesEnded() || data == nullptr) return;
  const bool stamped = startTime != NoTimeStamp;
  if (stamped && stamps_.Damaged(startTime)) {
    stamps_.LeaveOut(length);
    return;
  }
  uint64_t gap = 0;
  uint32_t overlap = 0;
  if (stamped) {
    const WideTime ahead = ByteAt(startTime) - WideTime{laid_};
    // Nothing is laid yet: the first block goes exactly to its time.
    const int64_t tolerance = laid_ == 0 ? 0 : toleranceBytes;
    if (ahead > tolerance) gap = static_cast<uint64_t>(std::min<WideTime>(ahead, UINT64_MAX));
    if (ahead < -tolerance) overlap = static_cast<uint32_t>(std::min<WideTime>(-ahead, length));
  }
  const uint64_t room = capacityBytes > laid_ ? capacityBytes - laid_ : 0;
  if (gap + (length - overlap) > room) cutAtCapacity_ = true;
  gap = std::min(gap, room);
  if (Append(nullptr, gap))
    Append(data + overlap, std::min<uint64_t>(length - overlap, room - gap));
  // The sound is due next where the laid stream has reached.
  stamps_.Kept(static_cast<int64_t>(std::min<uint64_t>(laid_, INT64_MAX / unitsPerByte)) *
               unitsPerByte);
}

bool SoundLayout::Append(const uint8_t* data, uint64_t length) {
  while (length > 0) {
    if (ring_.PicturesEnded()) return false;
    const uint32_t start = waiting();
    const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(length, pieceBytes - start));
    const uint8_t* whole = nullptr;
    if (start == 0 && part == pieceBytes && data != nullptr) {
      // A whole piece of the block as it is: no need to gather it first.
      whole = data;
    } else if (data != nullptr) {
      std::memcpy(piece_.data() + start, data, part);
    } else {
      std::memset(piece_.data() + start, silence, part);
    }
    laid_ += part;
    length -= part;
    if (data != nullptr) data += part;
    if (waiting() == 0) ring_.PushAudioData(whole != nullptr ? whole : piece_.data(), pieceBytes);
  }
  return true;
}

void SoundLayout::End() {
  if (waiting() != 0) ring_.PushAudioData(piece_.data(), waiting());
  ring_.PushAudioData(nullptr, 0);
}

}  // namespace tallowick
