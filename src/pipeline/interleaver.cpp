#include "pipeline/interleaver.h"

#include <algorithm>
#include <utility>

#include "common/chunk_parameters.h"
#include "common/frame_slot.h"
#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"
#include "pipeline/picture_frame_job.h"

namespace tallowick {

namespace {
constexpr uint32_t framesBetweenProgressLines = 300;
}

Interleaver::Interleaver(const InterleaverSettings& settings, AudioRing& ring, FrameScaler& scaler,
                         MovieWriter& writer, ThumbnailWriterFunction writeThumbnail)
    : settings_(settings),
      ring_(ring),
      scaler_(scaler),
      writer_(writer),
      writeThumbnail_(std::move(writeThumbnail)) {}

void Interleaver::EncodeAhead(FrameEncoderMaker& encoders, unsigned threads, size_t framesAhead) {
  queue_.EncodeAhead(encoders, threads, framesAhead);
}

void Interleaver::StopEncoding() { queue_.Stop(); }

void Interleaver::ReportEventsTo(InterleaverEvents& events) { events_ = &events; }

void Interleaver::BoundTimeStamps(int64_t declaredPictureLength, int64_t declaredSoundLength) {
  pictureStamps_ = DamagedStamps(declaredPictureLength, ChunkParametersFor(fps()));
  sound_.Bound(DamagedStamps(declaredSoundLength, ChunkParametersFor(fps())));
}

int32_t Interleaver::AreaColumnsOf(const PlanarPicture& picture) const {
  return scaler_.AreaColumnsOf(picture);
}

void Interleaver::PushVideoSample(const VideoInfoHeader& format, int64_t startTime,
                                  int64_t duration, PicturePixels pixels) {
  if (pixels.bits == nullptr) {
    EndPictures();
    return;
  }
  if (framesStopped_) return;
  if (pictureStamps_.Damaged(startTime)) {
    pictureStamps_.LeaveOut(1);
    return;
  }
  pictureStamps_.Kept(startTime, duration);
  // A movie that has failed, or a run that lacks memory or a thread and so
  // fails, takes no further frame.
  if (queue_.Failed() || NotedResourceShortage() != ResourceShortage::none) {
    StopFrames();
    return;
  }
  // Every picture waits, whether or not it becomes a frame.
  ring_.WaitForChunk();
  const int64_t slot = FrameSlot(startTime, fps());
  if (held_.held()) {
    // From the past: never in place of the held picture.
    if (slot < held_.slot) return;
    if (slot == held_.slot) {
      if (Outshines(held_.startTime, startTime, fps())) return;
    } else if (!MakeFramesBefore(slot)) {
      return;
    }
  }
  held_ = {format, startTime, duration, slot, std::move(pixels)};
}

void Interleaver::EndPictures() {
  if (!framesStopped_ && held_.held() && !queue_.Failed() &&
      NotedResourceShortage() == ResourceShortage::none) {
    // Without a duration (or with a damaged one) the picture lasts its own
    // slot's frame.
    const int64_t duration = pictureStamps_.KeptDuration(held_.startTime, held_.duration);
    int64_t endSlot = duration > 0 ? FrameSlot(WideTime{held_.startTime} + duration, fps())
                                   : held_.slot + (held_.slot < INT64_MAX ? 1 : 0);
    if (queue_.frameCount() == 0) endSlot = std::max<int64_t>(endSlot, 1);
    if (MakeFramesBefore(endSlot)) HoldThroughSound();
  }
  // The frames on their way are in the movie before the run goes on.
  queue_.Flush();
  held_ = HeldPicture{};
  ring_.MarkPicturesEnded();
}

bool Interleaver::HoldThroughSound() {
  const uint64_t perChunk = framesPerChunk();
  const uint64_t chunkBytes = writer_.chunkParameters().audioChunkBytes;
  for (;;) {
    // The first chunk not opened yet; the ones before carry their sound.
    const uint64_t next = (uint64_t{queue_.frameCount()} + perChunk - 1) / perChunk;
    // Until that chunk's sound is complete, or the sound has ended.
    ring_.WaitForChunk();
    // Sound that reaches no further into it than the layout's tolerance
    // ends with the pictures (the padding of a coded sound's last frame).
    if (ring_.bytesArrived() <= next * chunkBytes + SoundLayout::toleranceBytes) {
      // The sound ends here because the movie holds no more of it; the
      // frames on their way go in first, as before any line.
      if (sound_.cutAtCapacity()) {
        queue_.Flush();
        if (!queue_.Failed()) ReportMovieFull();
      }
      return true;
    }
    if (!MakeFramesBefore(static_cast<int64_t>((next + 1) * perChunk))) return false;
  }
}

bool Interleaver::MakeFramesBefore(int64_t endSlot) {
  // The second and later frames of one picture repeat the first.
  while (int64_t{queue_.frameCount()} < endSlot) {
    if (!MakeFrame(held_.madeFrame)) return false;
    held_.madeFrame = true;
  }
  return true;
}

bool Interleaver::MakeFrame(bool repeat) {
  const uint32_t frameCount = queue_.frameCount();
  const bool opensChunk = frameCount % framesPerChunk() == 0;
  if (opensChunk) {
    if (!queue_.HasRoomForChunk(settings_.width, settings_.height)) {
      if (!queue_.Failed()) ReportMovieFull();
      StopFrames();
      return false;
    }
    // A picture that opens a second chunk in one call has not waited for
    // that chunk's sound yet.
    ring_.WaitForChunk();
  }
  // Every frame before is in the movie before a line is printed or the
  // thumbnail written: a failed write stops the frames before either, and
  // the JPEG library's warnings come before either, as they do when each
  // frame is written as it is made.
  if (ProgressLineDue() || ThumbnailDue()) {
    queue_.Flush();
    if (queue_.Failed()) {
      StopFrames();
      return false;
    }
  }
  ReportProgress();
  if (!WriteThumbnailIfDue()) {
    StopFrames();
    return false;
  }
  if (opensChunk) queue_.StartChunk(ring_.TakeChunk(frameCount / framesPerChunk()));
  // A repeat is the frame before, byte for byte: the same picture drawn on
  // the same canvas (a thumbnail in between draws that picture too).
  if (!repeat || !queue_.RepeatLastFrame()) AppendHeld();
  if (FinishFrame()) return true;
  StopFrames();
  return false;
}

bool Interleaver::FinishFrame() {
  if (queue_.frameCount() % framesPerChunk() == 0) queue_.EndChunk();
  return !queue_.Failed();
}

bool Interleaver::ProgressLineDue() const {
  return queue_.frameCount() % framesBetweenProgressLines == 0;
}

void Interleaver::ReportMovieFull() const {
  if (events_ != nullptr) events_->MovieFull();
}

void Interleaver::ReportDamagedContent() const {
  const DamagedStamps::LeftOut& pictures = pictureStamps_.leftOut();
  const DamagedStamps::LeftOut& sound = sound_.leftOut();
  if (events_ == nullptr || (pictures.amount == 0 && sound.amount == 0)) return;
  events_->DamagedContentLeftOut(
      DamagedContent{pictures.amount, pictures.from, sound.amount, sound.from});
}

void Interleaver::ReportProgress() const {
  if (!ProgressLineDue() || events_ == nullptr) return;
  events_->PositionReached(queue_.frameCount(), static_cast<uint32_t>(fps()));
}

bool Interleaver::ThumbnailDue() const {
  if (thumbnailTried_) return false;
  const int64_t milliseconds = FrameTime(queue_.frameCount(), fps()) / 10000;
  return static_cast<uint32_t>(milliseconds) >= settings_.thumbnailTime;
}

bool Interleaver::WriteThumbnailIfDue() {
  if (!ThumbnailDue()) return true;
  const uint32_t frameCount = queue_.frameCount();
  // Tried once, whatever comes of it.
  thumbnailTried_ = true;
  FrameScaler::Drawing drawing = DrawHeld();
  drawing.Finish();
  const ThumbnailOutcome outcome = writeThumbnail_(drawing.image());
  if (outcome == ThumbnailOutcome::saved && events_ != nullptr)
    events_->ThumbnailSavedAt(frameCount, static_cast<uint32_t>(fps()));
  return outcome != ThumbnailOutcome::failed;
}

void Interleaver::AppendHeld() {
  const FrameScaler::CanvasUse use = UseOfHeld();
  // A picture whose image follows from it alone is drawn, as it is encoded,
  // on the canvas of the thread that encodes it, which holds the picture
  // until then.
  if (use != FrameScaler::CanvasUse::reads && queue_.takesJobs() &&
      PicturesDrawnAhead(HeldPictureBytes(), queue_.framesAhead())) {
    if (!workerCanvases_.prepared()) workerCanvases_.Prepare(queue_.workers(), scaler_.settings());
    const uint64_t drawing = use == FrameScaler::CanvasUse::overwrites ? ++drawings_ : 0;
    queue_.AppendJob(std::make_unique<PictureFrameJob>(workerCanvases_, held_.format, held_.pixels,
                                                       settings_.quality, drawing));
    return;
  }
  // Otherwise the encoder takes the canvas rows as they are drawn, or a copy
  // of them; the drawing ends before the picture may go, whatever became of
  // the frame.
  FrameScaler::Drawing drawing = DrawHeld();
  queue_.AppendFrame(drawing.image(), settings_.quality, drawing.rowsReady());
}

FrameScaler::CanvasUse Interleaver::UseOfHeld() const {
  const PicturePixels& pixels = held_.pixels;
  if (pixels.planar()) return scaler_.UseOf(pixels.planes);
  return scaler_.UseOf(held_.format.bmiHeader, pixels.bits.get());
}

size_t Interleaver::HeldPictureBytes() const {
  const PicturePixels& pixels = held_.pixels;
  if (pixels.planar()) {
    const PlanarPicture& planes = pixels.planes;
    return (static_cast<size_t>(planes.width) * static_cast<size_t>(planes.height) +
            2 * static_cast<size_t>(planes.chromaWidth()) *
                static_cast<size_t>(planes.chromaHeight())) *
           static_cast<size_t>(planes.sampleBytes());
  }
  return DibImageBytes(held_.format.bmiHeader);
}

FrameScaler::Drawing Interleaver::DrawHeld() {
  const FrameScaler::CanvasUse use = UseOfHeld();
  // What the canvas holds shows in the image: first the drawing made last,
  // as a canvas of its own drew it.
  if (use == FrameScaler::CanvasUse::reads && canvasDrawing_ != drawings_) {
    queue_.Flush();
    if (const FrameScaler* latest = workerCanvases_.Holding(drawings_))
      scaler_.CopyCanvasFrom(*latest);
    canvasDrawing_ = drawings_;
  }
  if (use != FrameScaler::CanvasUse::none) canvasDrawing_ = ++drawings_;
  const PicturePixels& pixels = held_.pixels;
  if (pixels.planar()) return scaler_.Draw(pixels.planes);
  return scaler_.Draw(held_.format.bmiHeader, pixels.bits.get());
}

void Interleaver::StopFrames() {
  queue_.Flush();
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

void Interleaver::FinishMovie() {
  ReportDamagedContent();
  scaler_.ClearCanvas();
  if (!thumbnailTried_ && settings_.thumbnailTime != noThumbnailTime) {
    thumbnailTried_ = true;
    const ThumbnailOutcome outcome = writeThumbnail_(scaler_.CanvasImage());
    // The run fails with it: the movie is not completed.
    if (outcome == ThumbnailOutcome::failed) return;
    if (outcome == ThumbnailOutcome::saved && events_ != nullptr) events_->BlackThumbnailSaved();
  }
  CompleteLastChunk();
  writer_.Finalise(settings_.fps, settings_.width, settings_.height);
}

void Interleaver::CompleteLastChunk() {
  if (queue_.Failed()) return;
  const FrameImage canvas = scaler_.CanvasImage();
  while (queue_.frameCount() % framesPerChunk() != 0) {
    queue_.AppendFrame(canvas, settings_.quality);
    if (!FinishFrame()) break;
  }
  queue_.Flush();
}

}  // namespace tallowick
