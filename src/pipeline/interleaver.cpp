#include "pipeline/interleaver.h"

#include <cstdio>
#include <utility>

#include "common/chunk_parameters.h"

namespace tallowick {

namespace {
constexpr uint32_t framesBetweenProgressLines = 300;
}

Interleaver::Interleaver(ConversionSettings& settings, std::mutex& interleaverLock, AudioRing& ring,
                         FrameScaler& scaler, MovieWriter& writer,
                         ThumbnailWriterFunction writeThumbnail)
    : settings_(settings),
      interleaverLock_(interleaverLock),
      ring_(ring),
      scaler_(scaler),
      writer_(writer),
      writeThumbnail_(std::move(writeThumbnail)) {}

void Interleaver::PushVideoSample(const VideoInfoHeader& format, int64_t startTime,
                                  const uint8_t* bits, int32_t /*length*/) {
  if (bits == nullptr) {
    ring_.MarkPicturesEnded();
    return;
  }
  if (framesStopped_) return;
  if (writer_.WriteFailed()) {
    StopFrames();
    return;
  }
  // Every picture waits, whether or not it becomes a frame.
  ring_.WaitForChunk();
  std::unique_lock<std::mutex> hold(interleaverLock_);
  // The second and later frames of one picture repeat the first.
  for (bool repeat = false; startTime >= nextFrameTime_; repeat = true) {
    if (!MakeFrame(format, bits, hold, repeat)) return;
  }
}

bool Interleaver::MakeFrame(const VideoInfoHeader& format, const uint8_t* bits,
                            std::unique_lock<std::mutex>& hold, bool repeat) {
  const uint32_t frameCount = writer_.frameCount();
  const bool opensChunk = frameCount % framesPerChunk() == 0;
  if (opensChunk) {
    if (!writer_.HasRoomForChunk(settings_.width, settings_.height)) {
      if (!writer_.WriteFailed()) {
        std::printf("The movie is full; the rest of the input is left out.\n");
        std::fflush(stdout);
      }
      StopFrames();
      return false;
    }
    // A picture that opens a second chunk in one call has not waited for
    // that chunk's sound yet; the sound side needs the lock to deliver it.
    if (!ring_.ChunkReady()) {
      hold.unlock();
      ring_.WaitForChunk();
      hold.lock();
    }
  }
  ReportProgress();
  WriteThumbnailIfDue(format, bits);
  if (opensChunk) writer_.StartChunk(ring_.TakeChunk(frameCount / framesPerChunk()));
  // A repeat is the frame before, byte for byte: the same picture drawn on
  // the same canvas (a thumbnail in between draws that picture too).
  // Otherwise the encoder takes the canvas rows as they are drawn; the
  // drawing ends before the picture may go, whatever became of the frame.
  if (!repeat || !writer_.RepeatLastFrame()) {
    writer_.AppendFrame(scaler_.BeginImage(format.bmiHeader, bits), settings_.quality);
    scaler_.EndImage();
  }
  nextFrameTime_ = FrameTime(writer_.frameCount(), settings_.fps);
  if (writer_.frameCount() % framesPerChunk() == 0) writer_.EndChunk();
  if (writer_.WriteFailed()) {
    StopFrames();
    return false;
  }
  return true;
}

void Interleaver::ReportProgress() const {
  const uint32_t frameCount = writer_.frameCount();
  if (frameCount % framesBetweenProgressLines != 0) return;
  std::printf("Current position: %u:%02u\n", frameCount / (fps() * 60), (frameCount / fps()) % 60);
  std::fflush(stdout);
}

void Interleaver::WriteThumbnailIfDue(const VideoInfoHeader& format, const uint8_t* bits) {
  const int64_t milliseconds = nextFrameTime_ / 10000;
  if (static_cast<uint32_t>(milliseconds) < settings_.thumbnailTime) return;
  const bool saved = writeThumbnail_(scaler_.PrepareImage(format.bmiHeader, bits));
  // Tried once, whatever came of it.
  settings_.thumbnailTime = ThumbnailWritten;
  if (!saved) return;
  const uint32_t frameCount = writer_.frameCount();
  std::printf("Thumbnail saved at %u:%02u %u frame.\n", frameCount / (fps() * 60),
              (frameCount / fps()) % 60, frameCount % fps() + 1);
  std::fflush(stdout);
}

void Interleaver::StopFrames() {
  framesStopped_ = true;
  ring_.MarkPicturesEnded();
}

void Interleaver::PushAudioData(const uint8_t* data, int32_t length) {
  ring_.PushAudioData(data, length > 0 ? static_cast<uint32_t>(length) : 0);
}

void Interleaver::CompleteLastChunk() {
  if (writer_.WriteFailed()) return;
  const FrameImage canvas = scaler_.CanvasImage();
  while (writer_.frameCount() % framesPerChunk() != 0) {
    writer_.AppendFrame(canvas, settings_.quality);
    if (writer_.WriteFailed()) return;
    nextFrameTime_ = FrameTime(writer_.frameCount(), settings_.fps);
    if (writer_.frameCount() % framesPerChunk() == 0) writer_.EndChunk();
  }
}

}  // namespace tallowick
