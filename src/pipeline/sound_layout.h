// Lays the sound stream out on the movie's time line, block by block, and
// hands the laid stream to the audio ring.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "common/chunk_parameters.h"
#include "pipeline/audio_ring.h"
#include "pipeline/damaged_stamps.h"

namespace tallowick {

// One byte of the movie's sound lasts 1250 units of 100 ns (8000 a
// second). The first block that is laid goes exactly where its start time
// puts it: silence before it, or its part before the movie's zero left out.
// A later block goes where its start time puts it whenever that lies more
// than 40 ms (320 bytes) away from where the sound laid so far has reached:
// further on, silence fills the gap first; further back, the part of the
// block that overlaps what is laid already is left out. Within 40 ms, and
// without a time stamp, a block follows the sound before it, so sound that
// runs on without a break is laid byte for byte as it comes. Sound before
// the movie's zero is left out. A block whose time stamp is damaged
// (damaged_stamps.h: a jump from where the laid stream has reached to
// beyond the declared length) is dropped, and the laid stream never goes
// beyond the movie's sound capacity.
//
// The laid stream reaches the ring in pieces that end where it reaches a
// multiple of `pieceBytes`, so that the sound side takes the lock only a few
// times a chunk; what is left over waits for the next block or the end.
// Every chunk ends on such a multiple, so a chunk is never held back.
//
// Used by the sound thread alone (the end also before the graph runs, from
// the main thread), for one run.
class SoundLayout {
 public:
  static constexpr uint32_t pieceBytes = soundBlockBytes;
  static constexpr int64_t unitsPerByte = 1250;
  static constexpr int64_t toleranceBytes = 320;

  explicit SoundLayout(AudioRing& ring) : ring_(ring) {}

  // Before the first block: which of its time stamps are damaged.
  void Bound(const DamagedStamps& stamps) { stamps_ = stamps; }

  // Lays `length` bytes of sound starting at `startTime` (100-ns units, or
  // `NoTimeStamp`), with no more than `capacityBytes` laid in all. Once the
  // pictures have ended nothing more is laid, as it would never be written.
  void Lay(int64_t startTime, const uint8_t* data, uint32_t length, uint64_t capacityBytes);
  // Hands on what is left over and marks the sound stream ended.
  void End();

  // Bytes laid so far, those still waiting for their piece included.
  uint64_t laid() const { return laid_; }
  // Any thread: whether sound was left out because the movie can hold no
  // more of it.
  bool cutAtCapacity() const { return cutAtCapacity_.load(); }
  // After the sound has ended: the bytes dropped as damaged, and where the
  // laid stream had reached when the first of them came.
  const DamagedStamps::LeftOut& leftOut() const { return stamps_.leftOut(); }

 private:
  // Appends `length` bytes of `data`, or of silence when `data` is null, to
  // the laid stream; false once the pictures have ended.
  bool Append(const uint8_t* data, uint64_t length);
  uint32_t waiting() const { return static_cast<uint32_t>(laid_ % pieceBytes); }

  AudioRing& ring_;
  DamagedStamps stamps_;
  uint64_t laid_ = 0;
  std::atomic<bool> cutAtCapacity_{false};
  // The start of the piece being gathered: `waiting()` bytes.
  std::array<uint8_t, pieceBytes> piece_{};
};

}  // namespace tallowick
