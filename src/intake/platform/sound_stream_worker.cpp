#include "intake/platform/sound_stream_worker.h"

#include <algorithm>
#include <cstring>

#include "intake/platform/probed_file.h"
#include "intake/platform/sound_converter.h"
#include "intake/platform/stream_decoding.h"

namespace tallowick {

namespace {

// Bytes of one block at most: a quarter of a second of the movie's sound,
// well inside the half-second chunks that the sound is cut into.
constexpr size_t kMostBlockBytes = 2000;

}  // namespace

SoundStreamWorker::SoundStreamWorker(std::shared_ptr<InputPin> target, MediaType agreed,
                                     const SoundDelivery& delivery)
    : target_(std::move(target)), agreed_(std::move(agreed)), delivery_(delivery) {}

SoundStreamWorker::~SoundStreamWorker() { Stop(); }

void SoundStreamWorker::Start() {
  thread_ = std::thread([this] { Stream(); });
}

void SoundStreamWorker::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void SoundStreamWorker::Stream() {
  const ProbedFile& file = *agreed_.source;
  const AVRational timeBase = file.streams[static_cast<size_t>(agreed_.streamIndex)].timeBase;
  SoundConverter converter(delivery_);
  std::vector<uint8_t> sound;
  auto onFrame = [&](AVFrame& frame) {
    if (!startKnown_ && frame.best_effort_timestamp != AV_NOPTS_VALUE) {
      startTime_ = FileTime(file, frame.best_effort_timestamp, timeBase);
      startKnown_ = true;
    }
    // Sound that cannot be converted is left out.
    converter.Convert(frame, sound);
    return Deliver(sound, false) && !stopping_;
  };
  if (DecodeStream(file, agreed_.streamIndex, false, stopping_, onFrame)) {
    converter.Flush(sound);
    Deliver(sound, true);
  }
  target_->EndOfStream();
}

bool SoundStreamWorker::Deliver(std::vector<uint8_t>& sound, bool last) {
  size_t blockAlign = static_cast<size_t>(delivery_.blockAlign);
  size_t most = std::max(blockAlign, kMostBlockBytes - kMostBlockBytes % blockAlign);
  // Whole blocks only, each ending where the stream reaches a multiple of
  // the block size, so that they end on the movie's chunk boundaries too: a
  // full ring then holds whole chunks, and the sound side needs the lock,
  // which the picture side holds for most of the time, only a few times a
  // chunk.
  size_t offset = 0;
  for (;;) {
    size_t delivered = static_cast<size_t>(samplesDelivered_) * blockAlign;
    size_t bytes = std::min(most - delivered % most, sound.size() - offset);
    if (bytes == 0 || (!last && delivered % most + bytes < most)) break;
    std::memcpy(sample_.Allocate(bytes), sound.data() + offset, bytes);
    sample_.SetActualDataLength(static_cast<int32_t>(bytes));
    int64_t samples = static_cast<int64_t>(bytes / blockAlign);
    int64_t start = startTime_ + samplesDelivered_ * 10000000 / delivery_.rate;
    int64_t end = startTime_ + (samplesDelivered_ + samples) * 10000000 / delivery_.rate;
    sample_.SetTime(&start, &end);
    samplesDelivered_ += samples;
    offset += bytes;
    if (Failed(target_->Receive(sample_))) return false;
  }
  sound.erase(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(offset));
  return true;
}

}  // namespace tallowick
