#include "intake/source/sound_stream_worker.h"

#include <algorithm>
#include <cstring>

#include "common/threads/resource_shortage.h"
#include "intake/decoding/stream_decoding.h"

namespace tallowick {

namespace {

// A frame whose time stamp lies further than this (100-ns units, 40 ms)
// from where the sound before it has reached starts the times anew.
constexpr int64_t kLargestJitter = 400000;
constexpr int64_t kNoTime = INT64_MIN;

}  // namespace

SoundStreamWorker::SoundStreamWorker(std::shared_ptr<InputPin> target,
                                     std::shared_ptr<const ProbedFile> file, int streamIndex,
                                     const SoundDelivery& delivery, size_t blockBytes)
    : target_(std::move(target)),
      file_(std::move(file)),
      streamIndex_(streamIndex),
      delivery_(delivery),
      blockBytes_(blockBytes) {}

SoundStreamWorker::~SoundStreamWorker() { Stop(); }

void SoundStreamWorker::Start() {
  // Without its thread the branch ends its stream at once.
  if (!StartNotingShortage(thread_, ThreadStack::Library, [this] { Stream(); })) {
    target_->EndOfStream();
  }
}

void SoundStreamWorker::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void SoundStreamWorker::Stream() {
  if (!RunNotingShortage([this] { StreamSound(); })) stopping_ = true;
  target_->EndOfStream();
}

void SoundStreamWorker::StreamSound() {
  const ProbedFile& file = *file_;
  const AVRational timeBase = file.streams[static_cast<size_t>(streamIndex_)].timeBase;
  SoundConverter converter(delivery_);
  std::vector<uint8_t> sound;
  auto onFrame = [&](AVFrame& frame) {
    ConvertedStart start;
    // Sound that cannot be converted is left out.
    converter.Convert(frame, sound, start);
    const int64_t frameTime = frame.best_effort_timestamp != AV_NOPTS_VALUE
                                  ? FileTime(file, frame.best_effort_timestamp, timeBase)
                                  : kNoTime;
    return Place(sound, start, frameTime) && Deliver(sound, sound.size(), false) && !stopping_;
  };
  if (DecodeStream(file, streamIndex_, false, stopping_, onFrame)) {
    converter.Flush(sound);
    Deliver(sound, sound.size(), true);
  }
}

bool SoundStreamWorker::Place(std::vector<uint8_t>& sound, const ConvertedStart& start,
                              int64_t frameTime) {
  if (frameTime == kNoTime) return true;
  const size_t blockAlign = static_cast<size_t>(delivery_.blockAlign);
  // The first sample converted from this frame came out of the resampler
  // that long before the frame's own start.
  const int64_t time = frameTime - start.lead;
  const int64_t sample = samplesDelivered_ + static_cast<int64_t>(start.offset / blockAlign);
  const int64_t expected = TimeOf(sample);
  if (expected != kNoTime && time - expected <= kLargestJitter &&
      expected - time <= kLargestJitter) {
    return true;
  }
  // A break, or the first time stamp: what comes before goes on as it is
  // timed, and the times start again here.
  if (!Deliver(sound, start.offset, true)) return false;
  baseKnown_ = true;
  baseTime_ = time;
  baseSample_ = samplesDelivered_;
  return true;
}

int64_t SoundStreamWorker::TimeOf(int64_t sample) const {
  if (!baseKnown_) return kNoTime;
  return baseTime_ + (sample - baseSample_) * 10000000 / delivery_.rate;
}

bool SoundStreamWorker::Deliver(std::vector<uint8_t>& sound, size_t available, bool all) {
  const size_t blockAlign = static_cast<size_t>(delivery_.blockAlign);
  const size_t most = std::max(blockAlign, blockBytes_ - blockBytes_ % blockAlign);
  // Whole blocks only, each ending where the stream reaches a multiple of
  // the block size, so that a pin that asks for blocks that divide its own
  // units (the movie's chunks) gets no block across them.
  available -= available % blockAlign;
  size_t offset = 0;
  for (;;) {
    size_t delivered = static_cast<size_t>(samplesDelivered_) * blockAlign;
    size_t bytes = std::min(most - delivered % most, available - offset);
    if (bytes == 0 || (!all && delivered % most + bytes < most)) break;
    std::memcpy(sample_.Allocate(bytes), sound.data() + offset, bytes);
    sample_.SetActualDataLength(static_cast<int32_t>(bytes));
    int64_t samples = static_cast<int64_t>(bytes / blockAlign);
    int64_t start = TimeOf(samplesDelivered_);
    int64_t end = TimeOf(samplesDelivered_ + samples);
    if (start != kNoTime) {
      sample_.SetTime(&start, &end);
    } else {
      sample_.SetTime(nullptr, nullptr);
    }
    samplesDelivered_ += samples;
    offset += bytes;
    if (Failed(target_->Receive(sample_))) return false;
  }
  sound.erase(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(offset));
  return true;
}

}  // namespace tallowick
