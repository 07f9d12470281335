// Which time stamps are damaged. A stream's stamps that go on in small steps
// are what the file holds, however far they run past the length the file
// declares: they are kept, up to the movie's capacity. A stamp that jumps
// ahead (more than ten seconds beyond where its stream is due next:
// common/stamp_jump.h) and lands more than one chunk beyond the declared
// length is damaged, and what carries it is dropped.
//
// The stream is due next at the furthest end of what it has kept, from the
// movie's start on. What is dropped does not move it: every stamp of a run
// that jumped away is dropped, the first one back in line is kept, and one
// such jump never stretches the movie. The end that a duration gives is held
// to the same rule: an end that jumps beyond the bound from its own start
// is no end at all. A stream whose length is not declared has no damaged
// stamps: only the movie's capacity bounds it (and where the file's stamps
// may restart, its reader has closed their jumps up already:
// intake/reading/stamp_joins.h).
//
// One follows the pictures and another the sound, each by its own declared
// length and due time, by the same rule; what is dropped leaves its place in
// the time line empty, so a drop never moves one against the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/chunk_parameters.h"
#include "common/frame_slot.h"
#include "common/stamp_jump.h"

namespace tallowick {

class DamagedStamps {
 public:
  // What was dropped: an amount (pictures, or bytes of sound) and where the
  // stream was due when the first of it came (100-ns units).
  struct LeftOut {
    uint64_t amount = 0;
    int64_t from = 0;
  };

  // Nothing is damaged; only the movie's capacity bounds the stream.
  DamagedStamps() = default;
  // For a stream that the file says lasts `declaredLength` (100-ns units
  // from the start of the file; 0 or less when it says nothing), in a movie
  // cut into `chunks`.
  DamagedStamps(int64_t declaredLength, const ChunkParameters& chunks) {
    if (declaredLength <= 0) return;
    // A chunk lasts as long as its sound: 1250 units a byte.
    const int64_t chunkLength = int64_t{chunks.audioChunkBytes} * 1250;
    latest_ = declaredLength < std::numeric_limits<int64_t>::max() - chunkLength
                  ? declaredLength + chunkLength
                  : std::numeric_limits<int64_t>::max();
  }

  // Whether what is stamped `stamp` (100-ns units from the start of the
  // file) is damaged.
  bool Damaged(int64_t stamp) const { return stamp > latest_ && JumpsAhead(stamp, due_); }
  // `duration` of what starts at `start`, kept; 0 when the end it gives is
  // damaged.
  int64_t KeptDuration(int64_t start, int64_t duration) const {
    if (duration <= 0) return duration;
    const WideTime end = WideTime{start} + duration;
    return end > latest_ && end - start > stampJumpLength ? 0 : duration;
  }
  // What starts at `start` and lasts `duration` (0: not known) was kept:
  // the stream is due next at its end (the kept duration's), unless it is
  // due later already.
  void Kept(int64_t start, int64_t duration = 0) {
    const WideTime end = WideTime{start} + std::max<int64_t>(KeptDuration(start, duration), 0);
    due_ = static_cast<int64_t>(
        std::max<WideTime>(due_, std::min<WideTime>(end, std::numeric_limits<int64_t>::max())));
  }
  // `amount` more is dropped as damaged.
  void LeaveOut(uint64_t amount) {
    if (leftOut_.amount == 0) leftOut_.from = due_;
    leftOut_.amount += amount;
  }

  const LeftOut& leftOut() const { return leftOut_; }
  // The latest stamp that is never damaged: the declared length and a
  // chunk, or the largest time when nothing is declared.
  int64_t latest() const { return latest_; }

 private:
  int64_t latest_ = std::numeric_limits<int64_t>::max();
  int64_t due_ = 0;
  LeftOut leftOut_;
};

}  // namespace tallowick
