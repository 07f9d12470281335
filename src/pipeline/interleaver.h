// The picture side of the interleaver: turns pictures with start times into
// output frames at the movie's frame rate and lays them, chunk by chunk after
// their sound, into the movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/frame_slot.h"
#include "common/pictures/frame_image.h"
#include "common/sample_sinks.h"
#include "movie/encoding_queue.h"
#include "movie/frame_encoder.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/damaged_stamps.h"
#include "pipeline/interleaver_events.h"
#include "pipeline/sound_layout.h"
#include "pipeline/worker_canvases.h"
#include "scaler/frame_scaler.h"

namespace tallowick {

// What came of a thumbnail: saved; left out, the movie going on without it;
// or failed, which stops the frames, for the run fails with it.
enum class ThumbnailOutcome { saved, leftOut, failed };

// Writes the thumbnail from `image`.
using ThumbnailWriterFunction = std::function<ThumbnailOutcome(const FrameImage& image)>;

// What the interleaver needs of the conversion's settings.
struct InterleaverSettings {
  int32_t width = 0;   // of the output, for the movie's room
  int32_t height = 0;  //
  int32_t fps = 0;     // positive
  int32_t quality = 0;
  // Milliseconds from the start of the movie, compared unsigned, at which
  // the thumbnail is taken; at a time that no frame reaches it is taken from
  // the black canvas at the end of the movie, and at `noThumbnailTime` never.
  uint32_t thumbnailTime = 0;
};

// The thumbnail time that takes no thumbnail at all.
inline constexpr uint32_t noThumbnailTime = UINT32_MAX;

// Output frame n belongs at n x 10,000,000 / fps (100-ns units, truncated).
// Every picture has a slot, the frame whose time is nearest its start time
// (common/frame_slot.h). One picture is held at a time. A picture with a later slot
// than the held one makes the held one every frame not yet made before its
// own slot, and is held in its place; one with the same slot takes its place
// only when it starts nearer that slot's time (as near, the held one stays:
// `Outshines`); one with an earlier slot is dropped. So a frame shows the
// picture nearest its time among those of its slot, or else the latest one
// before it, and the frames before the first picture's slot show the first
// picture. At the end of the pictures the held one makes the frames up to
// the slot of its end (its start and duration; without a duration, its own
// slot's frame), and at least one frame when the movie has none. A picture
// is drawn and encoded for its first frame only; its further frames repeat
// that one.
//
// Sound that goes on after the pictures keeps the last picture on screen:
// after the pictures' end the held picture makes whole further chunks for
// as long as the sound reaches into them (by more than the 40 ms that the
// sound layout takes for jitter), so the movie lasts until the later of the
// two ends. Sound that ends within the pictures' last chunk leaves it to be
// completed with canvas frames. A picture whose time stamp is damaged
// (damaged_stamps.h) is dropped, and a damaged end of the last picture is
// none; what was dropped is told once decoding is over.
//
// A chunk is opened only once its sound is complete in the ring (or the sound
// has ended) and only while the movie has room for it. When the movie is full,
// a write has failed or the thumbnail has failed no further frame is made,
// and the sound side is released so that it never waits again.
//
// One interleaver serves one run.
class Interleaver : public PictureSink, public SoundSink {
 public:
  // `writeThumbnail` is called once at most, at the first frame whose time
  // reaches `settings.thumbnailTime`. All references must outlive the
  // interleaver.
  Interleaver(const InterleaverSettings& settings, AudioRing& ring, FrameScaler& scaler,
              MovieWriter& writer, ThumbnailWriterFunction writeThumbnail);

  // Picture thread. Null `pixels.bits` marks the end of the picture
  // stream: the held picture makes its last frames first, and every frame
  // made is in the movie when that call returns. A picture is kept, through
  // its bits, for as long as it is held, and until a frame of it that an
  // encoding thread draws is drawn.
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, int64_t duration,
                       PicturePixels pixels) override;
  // The frame scaler's (`FrameScaler::AreaColumnsOf`); its canvas is made
  // before decoding.
  int32_t AreaColumnsOf(const PlanarPicture& picture) const override;
  // Sound thread. Null `data` marks the end of the sound stream.
  void PushAudioData(int64_t startTime, const uint8_t* data, int32_t length) override;
  // Main thread, before decoding: from now on frames are encoded on up to
  // `threads` threads with encoders of `encoders` (which must outlive the
  // interleaver), at most `framesAhead` of them ahead of the movie writer,
  // and written into the movie in their order; the movie, the thumbnail and
  // every event told stay the same. Without it each frame is encoded on
  // the picture thread as it is made.
  void EncodeAhead(FrameEncoderMaker& encoders, unsigned threads, size_t framesAhead);
  // Main thread, after the frames: the encoding threads stop, and every
  // encoder made of `encoders` goes. Done by the destructor too.
  void StopEncoding();
  // Main thread, before decoding: where the file declares that its
  // pictures and its sound end (100-ns units; 0 where it declares nothing),
  // beyond which a stamp that jumps ahead is damaged (damaged_stamps.h).
  // Without a declared end no stamp is damaged, and only the movie's
  // capacity bounds the movie.
  void BoundTimeStamps(int64_t declaredPictureLength, int64_t declaredSoundLength);
  // Main thread, before decoding: the progress, the thumbnail taken and a
  // full movie are told to `events` (which must outlive the interleaver)
  // as they come, on the picture thread (the black thumbnail in
  // `FinishMovie`). Without it they are told to no one.
  void ReportEventsTo(InterleaverEvents& events);
  // Main thread, after decoding: the end of the movie, as every run ends
  // it. What was left out as damaged is told; the canvas is cleared to
  // black; when no frame reached the thumbnail's time, the thumbnail is
  // written from it (and the black thumbnail told). Unless the thumbnail
  // failed (its writer keeps why), the open chunk is completed with canvas
  // frames and the movie finalised; whether that failed, the movie writer
  // says.
  void FinishMovie();
  // What the decoding side may know of the frames, after `BoundTimeStamps`:
  // the frame rate and the latest picture start that is never dropped as
  // damaged.
  FrameRule frameRule() const { return FrameRule{fps(), pictureStamps_.latest()}; }

 private:
  struct HeldPicture {
    VideoInfoHeader format{};
    int64_t startTime = 0;
    int64_t duration = 0;
    int64_t slot = 0;
    PicturePixels pixels;    // no bits while no picture is held
    bool madeFrame = false;  // the last frame made is this picture's

    bool held() const { return pixels.bits != nullptr; }
  };

  // The held picture makes every frame not yet made before frame
  // `endSlot`. False once no further frame is to be made.
  bool MakeFramesBefore(int64_t endSlot);
  // One output frame from the held picture; `repeat` when the frame before
  // was made from it too. False, with no frame made, once no further frame
  // is to be made.
  bool MakeFrame(bool repeat);
  // After a frame has gone into the movie: closes the chunk it completes.
  // False once the movie has failed (and then no further frame is made).
  bool FinishFrame();
  // The end of the picture stream: the held picture's last frames, then its
  // frames while the sound goes on, then the end marker.
  void EndPictures();
  // After the pictures' end: the held picture makes every further chunk
  // that the sound reaches into. False once no further frame is to be made.
  bool HoldThroughSound();
  // After decoding: fills the open chunk with canvas frames.
  void CompleteLastChunk();
  // Tells that the movie is full.
  void ReportMovieFull() const;
  // Tells what was left out as damaged, if anything.
  void ReportDamagedContent() const;
  // Tells the position every 300 frames.
  void ReportProgress() const;
  bool ProgressLineDue() const;
  // The thumbnail, once, at the first frame that reaches its time; false
  // when it failed.
  bool WriteThumbnailIfDue();
  bool ThumbnailDue() const;
  // The held picture's frame into the movie: drawn on the canvas, or on an
  // encoding thread's own.
  void AppendHeld();
  // What drawing the held picture does with a canvas.
  FrameScaler::CanvasUse UseOfHeld() const;
  // The bytes of the held picture's pixels.
  size_t HeldPictureBytes() const;
  // The held picture on the canvas (or passed through).
  FrameScaler::Drawing DrawHeld();
  // No frame from here on; the frames made are written (as far as the movie
  // takes them), the held picture is let go, and the sound side never waits
  // again.
  void StopFrames();
  // The movie's sound when every chunk it can hold is made, in bytes.
  uint64_t SoundCapacity() const;
  int32_t fps() const { return settings_.fps; }
  uint32_t framesPerChunk() const { return writer_.chunkParameters().framesPerChunk; }

  const InterleaverSettings settings_;
  AudioRing& ring_;
  FrameScaler& scaler_;
  MovieWriter& writer_;
  // The canvases of the encoding threads, which draw pictures beside the
  // canvas; they go after the queue, whose threads draw on them.
  WorkerCanvases workerCanvases_;
  // Every frame goes into the movie through the queue; the picture side's
  // (and, before and after decoding, the main thread's) alone.
  EncodingQueue queue_{writer_};
  // Drawings made so far, on the canvas or a worker's; and the one that the
  // canvas holds (0: none, it is black). The picture side's.
  uint64_t drawings_ = 0;
  uint64_t canvasDrawing_ = 0;
  ThumbnailWriterFunction writeThumbnail_;
  // Set before decoding.
  InterleaverEvents* events_ = nullptr;
  // Set before decoding, then the picture side's; what it left out is told
  // after decoding.
  DamagedStamps pictureStamps_;
  // Set and read by the picture side only.
  HeldPicture held_;
  bool framesStopped_ = false;
  // The picture side's, and after decoding the main thread's.
  bool thumbnailTried_ = false;
  // The sound side's own.
  SoundLayout sound_{ring_};
};

}  // namespace tallowick
