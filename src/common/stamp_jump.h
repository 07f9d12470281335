// When a time stamp has jumped: it lies more than ten seconds from where its
// stream is due next (the end of what the stream has brought so far). A
// stream's stamps go on in small steps, its pictures a frame apart and its
// sound a block apart; even a still picture held a while before the next
// stays well within this. The decoding side closes such a jump up where the
// file's format lets its stamps restart (intake/reading/stamp_joins.h); the
// pipeline drops what a jump forward carries beyond the length the file
// declares (pipeline/damaged_stamps.h).
#pragma once

#include <cstdint>

#include "common/frame_slot.h"

namespace tallowick {

// 100-ns units: ten seconds, the ffmpeg tool's threshold for a
// discontinuity.
inline constexpr int64_t stampJumpLength = 100000000;

// Whether `stamp` lies more than `stampJumpLength` beyond `due`.
inline bool JumpsAhead(int64_t stamp, int64_t due) {
  return WideTime{stamp} - due > stampJumpLength;
}

// Whether `stamp` lies more than `stampJumpLength` from `due`, either way.
inline bool JumpsAway(int64_t stamp, int64_t due) {
  return JumpsAhead(stamp, due) || JumpsAhead(due, stamp);
}

}  // namespace tallowick
