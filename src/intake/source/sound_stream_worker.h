// Streams a sound branch on one thread: reads, decodes and converts the
// sound and hands it to the branch's input pin in blocks of the size the pin
// asks for, each with its start time from the decoded frames' own time
// stamps. Sound
// that runs on from the frame before (within 40 ms of where it would be by
// its sample count) is timed by its count; at a break the blocks are cut, so
// that none spans the break, and the times start again from the new frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/threads/thread.h"
#include "intake/graph/media_sample.h"
#include "intake/graph/pin.h"
#include "intake/reading/probed_file.h"
#include "intake/sound/sound_converter.h"
#include "intake/source/stream_worker.h"

namespace tallowick {

class SoundStreamWorker final : public StreamWorker {
 public:
  // Streams sound stream `streamIndex` of `file` as `delivery` to `target`,
  // in blocks of `blockBytes` (positive).
  SoundStreamWorker(std::shared_ptr<InputPin> target, std::shared_ptr<const ProbedFile> file,
                    int streamIndex, const SoundDelivery& delivery, size_t blockBytes);
  ~SoundStreamWorker() override;

  void Start() override;
  void Stop() override;

 private:
  // The sound thread: the sound, then the end of stream whatever happened.
  void Stream();
  void StreamSound();
  // Takes the sound of one converted frame, which begins at `start` in
  // `sound` and whose frame has the time stamp `frameTime` (100-ns units,
  // or `kNoTime`): cuts the blocks there at a break and times what follows
  // from it. False once the pin refuses a block.
  bool Place(std::vector<uint8_t>& sound, const ConvertedStart& start, int64_t frameTime);
  // Hands on the whole blocks among the first `available` bytes of `sound`,
  // or, when `all`, every one of those bytes, and keeps the rest; false
  // once the pin refuses a block.
  bool Deliver(std::vector<uint8_t>& sound, size_t available, bool all);
  // The time of sample `sample` of the delivered stream by the last known
  // time stamp, or `kNoTime`.
  int64_t TimeOf(int64_t sample) const;

  std::shared_ptr<InputPin> target_;
  std::shared_ptr<const ProbedFile> file_;
  int streamIndex_;
  SoundDelivery delivery_;
  size_t blockBytes_;
  MediaSample sample_;
  // Sample `baseSample_` of the delivered stream is at `baseTime_`, unless
  // no time stamp has come yet.
  bool baseKnown_ = false;
  int64_t baseTime_ = 0;
  int64_t baseSample_ = 0;
  int64_t samplesDelivered_ = 0;
  std::atomic<bool> stopping_{false};
  Thread thread_;
};

}  // namespace tallowick
