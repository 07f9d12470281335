// The output frame that a time belongs to: the frame whose time (n x
// 10,000,000 / fps, truncated) is nearest it. Worked out in 128 bits, so that
// every 64-bit time, a duration added to it, and any fps up to 2^31 - 1 give
// the right frame without overflow. And which pictures of one slot never
// make a frame, for the decoding side to leave them out.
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

// Whether, of two pictures that come in the order of their start times, the
// one starting at `other` keeps the one starting at `time` from ever making
// a frame: they share a slot and `other` starts nearer that slot's time, or
// as near and earlier. Of the pictures of one slot the interleaver keeps the
// nearest, the earliest of equals, and only that one makes frames; it is the
// one that no picture of its slot outshines.
inline bool Outshines(int64_t other, int64_t time, int32_t fps) {
  const int64_t slot = FrameSlot(time, fps);
  if (other == time || FrameSlot(other, fps) != slot) return false;
  const WideTime otherDistance = DistanceFromSlot(other, slot, fps);
  const WideTime distance = DistanceFromSlot(time, slot, fps);
  return otherDistance < distance || (otherDistance == distance && other < time);
}

// What the decoding side knows of the movie's frames, so that it can leave
// out pictures that make none: the frame rate (0: every picture is decoded)
// and the latest start time that the interleaver never drops as damaged
// (100-ns units); beyond it a picture may be dropped.
struct FrameRule {
  int32_t fps = 0;
  int64_t latestStamp = std::numeric_limits<int64_t>::max();
};

}  // namespace tallowick
