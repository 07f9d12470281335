// The output frame that a time belongs to: the frame whose time (n x
// 10,000,000 / fps, truncated) is nearest it. Worked out in 128 bits, so that
// every 64-bit time, a duration added to it, and any fps up to 2^31 - 1 give
// the right frame without overflow. And which of two pictures of one slot
// makes its frames: the interleaver's one rule, which the decoding side
// follows to leave out pictures that make none.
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

// Whether, of two pictures of one slot that reach the interleaver one after
// the other, the first, starting at `first`, keeps the one after it,
// starting at `then`, from ever making a frame: they share a slot and
// `then` starts no nearer that slot's time (as near, or an equal stamp, is
// not nearer). Of the pictures of a slot the interleaver makes frames only
// from the one that no earlier one outshines and that outshines every later
// one: the nearest to the slot's time, of two as near the first to come.
inline bool Outshines(int64_t first, int64_t then, int32_t fps) {
  const int64_t slot = FrameSlot(first, fps);
  if (FrameSlot(then, fps) != slot) return false;
  return DistanceFromSlot(first, slot, fps) <= DistanceFromSlot(then, slot, fps);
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
