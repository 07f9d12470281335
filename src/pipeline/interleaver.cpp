#include "pipeline/interleaver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/chunk_parameters.h"
#include "common/resource_shortage.h"
#include "pipeline/frame_slot.h"

namespace tallowick {

namespace {
constexpr uint32_t framesBetweenProgressLines = 300;
}

Interleaver::Interleaver(const InterleaverSettings& settings, std::mutex& interleaverLock,
                         AudioRing& ring, FrameScaler& scaler, MovieWriter& writer,
                         ThumbnailWriterFunction writeThumbnail)
    : settings_(settings),
      interleaverLock_(interleaverLock),
      ring_(ring),
      scaler_(scaler),
      writer_(writer),
      writeThumbnail_(std::move(writeThumbnail)) {}

void Interleaver::BoundTimeStamps(int64_t declaredPictureLength, int64_t declaredSoundLength) {
  pictureBound_ = TimeStampBound(declaredPictureLength, ChunkParametersFor(fps()));
  soundBound_ = TimeStampBound(declaredSoundLength, ChunkParametersFor(fps()));
  sound_.Bound(soundBound_);
}

void Interleaver::PushVideoSample(const VideoInfoHeader& format, int64_t startTime,
                                  int64_t duration, PicturePixels pixels) {
  if (pixels.bits == nullptr) {
    EndPictures();
    return;
  }
  if (framesStopped_ || pictureBound_.Beyond(startTime)) return;
  // A movie that has failed, or a run that lacks memory or a thread and so
  // fails, takes no further frame.
  if (writer_.WriteFailed() || NotedResourceShortage() != ResourceShortage::none) {
    StopFrames();
    return;
  }
  // Every picture waits, whether or not it becomes a frame.
  ring_.WaitForChunk();
  std::unique_lock<std::mutex> hold(interleaverLock_);
  const int64_t slot = FrameSlot(startTime, fps());
  if (held_.held()) {
    // From the past: never in place of the held picture.
    if (slot < held_.slot) return;
    if (slot == held_.slot) {
      if (DistanceFromSlot(startTime, slot, fps()) >=
          DistanceFromSlot(held_.startTime, slot, fps()))
        return;
    } else if (!MakeFramesBefore(slot, hold)) {
      return;
    }
  }
  held_ = {format, startTime, duration, slot, std::move(pixels)};
}

void Interleaver::EndPictures() {
  if (!framesStopped_ && held_.held() && !writer_.WriteFailed() &&
      NotedResourceShortage() == ResourceShortage::none) {
    std::unique_lock<std::mutex> hold(interleaverLock_);
    // Without a duration the picture lasts its own slot's frame.
    int64_t endSlot = held_.duration > 0
                          ? FrameSlot(WideTime{held_.startTime} + held_.duration, fps())
                          : held_.slot + (held_.slot < INT64_MAX ? 1 : 0);
    endSlot = std::min(endSlot, BoundSlot());
    if (writer_.frameCount() == 0) endSlot = std::max<int64_t>(endSlot, 1);
    if (MakeFramesBefore(endSlot, hold)) HoldThroughSound(hold);
  }
  held_ = HeldPicture{};
  ring_.MarkPicturesEnded();
}

bool Interleaver::HoldThroughSound(std::unique_lock<std::mutex>& hold) {
  const uint64_t perChunk = framesPerChunk();
  const uint64_t chunkBytes = writer_.chunkParameters().audioChunkBytes;
  for (;;) {
    // The first chunk not opened yet; the ones before carry their sound.
    const uint64_t next = (uint64_t{writer_.frameCount()} + perChunk - 1) / perChunk;
    // Until that chunk's sound is complete, or the sound has ended.
    hold.unlock();
    ring_.WaitForChunk();
    hold.lock();
    // Sound that reaches no further into it than the layout's tolerance
    // ends with the pictures (the padding of a coded sound's last frame).
    if (ring_.bytesArrived() <= next * chunkBytes + SoundLayout::toleranceBytes) {
      // The sound ends here because the movie holds no more of it.
      if (sound_.cutAtCapacity()) ReportMovieFull();
      return true;
    }
    // The chunk would end beyond the bound: 1250 units a byte of sound.
    if (soundBound_.Beyond(static_cast<int64_t>((next + 1) * chunkBytes * 1250))) return true;
    if (!MakeFramesBefore(static_cast<int64_t>((next + 1) * perChunk), hold)) return false;
  }
}

int64_t Interleaver::BoundSlot() const {
  if (!pictureBound_.bounded()) return INT64_MAX;
  // Frame n lies at n x 10,000,000 / fps: the last one within the bound.
  const WideTime last = WideTime{pictureBound_.latest()} * fps() / 10000000;
  return static_cast<int64_t>(std::min<WideTime>(last + 1, INT64_MAX));
}

bool Interleaver::MakeFramesBefore(int64_t endSlot, std::unique_lock<std::mutex>& hold) {
  // The second and later frames of one picture repeat the first.
  while (int64_t{writer_.frameCount()} < endSlot) {
    if (!MakeFrame(hold, held_.madeFrame)) return false;
    held_.madeFrame = true;
  }
  return true;
}

bool Interleaver::MakeFrame(std::unique_lock<std::mutex>& hold, bool repeat) {
  const uint32_t frameCount = writer_.frameCount();
  const bool opensChunk = frameCount % framesPerChunk() == 0;
  if (opensChunk) {
    if (!writer_.HasRoomForChunk(settings_.width, settings_.height)) {
      if (!writer_.WriteFailed()) ReportMovieFull();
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
  WriteThumbnailIfDue();
  if (opensChunk) writer_.StartChunk(ring_.TakeChunk(frameCount / framesPerChunk()));
  // A repeat is the frame before, byte for byte: the same picture drawn on
  // the same canvas (a thumbnail in between draws that picture too).
  // Otherwise the encoder takes the canvas rows as they are drawn; the
  // drawing ends before the picture may go, whatever became of the frame.
  if (!repeat || !writer_.RepeatLastFrame()) {
    FrameScaler::Drawing drawing = DrawHeld();
    writer_.AppendFrame(drawing.image(), settings_.quality, drawing.rowsReady());
  }
  if (FinishFrame()) return true;
  StopFrames();
  return false;
}

bool Interleaver::FinishFrame() {
  if (writer_.frameCount() % framesPerChunk() == 0) writer_.EndChunk();
  return !writer_.WriteFailed();
}

void Interleaver::ReportMovieFull() const {
  std::printf("The movie is full; the rest of the input is left out.\n");
  std::fflush(stdout);
}

void Interleaver::ReportProgress() const {
  const uint32_t frameCount = writer_.frameCount();
  if (frameCount % framesBetweenProgressLines != 0) return;
  const uint32_t rate = static_cast<uint32_t>(fps());
  std::printf("Current position: %u:%02u\n", frameCount / (rate * 60), (frameCount / rate) % 60);
  std::fflush(stdout);
}

void Interleaver::WriteThumbnailIfDue() {
  const uint32_t frameCount = writer_.frameCount();
  if (thumbnailTried_) return;
  const int64_t milliseconds = FrameTime(frameCount, fps()) / 10000;
  if (static_cast<uint32_t>(milliseconds) < settings_.thumbnailTime) return;
  // Tried once, whatever comes of it.
  thumbnailTried_ = true;
  FrameScaler::Drawing drawing = DrawHeld();
  drawing.Finish();
  if (!writeThumbnail_(drawing.image())) return;
  const uint32_t rate = static_cast<uint32_t>(fps());
  std::printf("Thumbnail saved at %u:%02u %u frame.\n", frameCount / (rate * 60),
              (frameCount / rate) % 60, frameCount % rate + 1);
  std::fflush(stdout);
}

FrameScaler::Drawing Interleaver::DrawHeld() {
  const PicturePixels& pixels = held_.pixels;
  if (pixels.planar()) return scaler_.Draw(pixels.planes);
  return scaler_.Draw(held_.format.bmiHeader, pixels.bits.get());
}

void Interleaver::StopFrames() {
  framesStopped_ = true;
  held_ = HeldPicture{};
  ring_.MarkPicturesEnded();
}

uint64_t Interleaver::SoundCapacity() const {
  const ChunkParameters& chunks = writer_.chunkParameters();
  if (chunks.framesPerChunk == 0) return 0;
  return uint64_t{writer_.frameCapacity() / chunks.framesPerChunk} * chunks.audioChunkBytes;
}

void Interleaver::PushAudioData(int64_t startTime, const uint8_t* data, int32_t length) {
  if (data == nullptr) {
    sound_.End();
    return;
  }
  sound_.Lay(startTime, data, length > 0 ? static_cast<uint32_t>(length) : 0, SoundCapacity());
}

void Interleaver::CompleteLastChunk() {
  if (writer_.WriteFailed()) return;
  const FrameImage canvas = scaler_.CanvasImage();
  while (writer_.frameCount() % framesPerChunk() != 0) {
    writer_.AppendFrame(canvas, settings_.quality);
    if (!FinishFrame()) return;
  }
}

}  // namespace tallowick
