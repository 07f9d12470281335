// The output frame that a time belongs to: the frame whose time (n x
// 10,000,000 / fps, truncated) is nearest it. Worked out in 128 bits, so that
// every 64-bit time, a duration added to it, and any fps up to 2^31 - 1 give
// the right frame without overflow.
#pragma once

#include <cstdint>
#include <limits>

namespace tallowick {

using WideTime = __int128;

// floor((time x fps + 5,000,000) / 10,000,000), held within 64 bits (a
// slot that far out lies beyond any movie). `fps` is positive.
inline int64_t FrameSlot(WideTime time, int32_t fps) {
  const WideTime scaled = time * fps + 5000000;
  WideTime slot = scaled / 10000000;
  if (scaled % 10000000 < 0) --slot;  // floor, also below zero
  if (slot > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (slot < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(slot);
}

// How far `time` lies from the time of frame `slot`, in 100-ns units.
inline WideTime DistanceFromSlot(int64_t time, int64_t slot, int32_t fps) {
  // Truncated towards zero, as the time of a frame is.
  const WideTime slotTime = WideTime{slot} * 10000000 / fps;
  const WideTime distance = WideTime{time} - slotTime;
  return distance < 0 ? -distance : distance;
}

}  // namespace tallowick
