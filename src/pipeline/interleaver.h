// The picture side of the interleaver: turns pictures with start times into
// output frames at the movie's frame rate and lays them, chunk by chunk after
// their sound, into the movie.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "common/frame_image.h"
#include "common/sample_sinks.h"
#include "driver/conversion_settings.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/frame_scaler.h"

namespace tallowick {

// Writes the thumbnail from `image`; true on success.
using ThumbnailWriterFunction = std::function<bool(const FrameImage& image)>;

// Output frame n belongs at n x 10,000,000 / fps (100-ns units, truncated)
// and is made from the first picture, counting from the one that made frame
// n - 1, whose start time has reached that time: a picture becomes every
// frame not yet made whose time it has reached, and pictures that start
// before the next frame's time are dropped.
//
// A chunk is opened only once its sound is complete in the ring (or the sound
// has ended) and only while the movie has room for it. When the movie is full
// or a write has failed no further frame is made, and the sound side is
// released so that it never waits again.
class Interleaver : public PictureSink, public SoundSink {
 public:
  // `settings.thumbnailTime` becomes `ThumbnailWritten` once the thumbnail
  // has been tried. All references must outlive the interleaver.
  Interleaver(ConversionSettings& settings, std::mutex& interleaverLock, AudioRing& ring,
              FrameScaler& scaler, MovieWriter& writer, ThumbnailWriterFunction writeThumbnail);

  // Picture thread. Null `bits` marks the end of the picture stream.
  void PushVideoSample(const VideoInfoHeader& format, int64_t startTime, const uint8_t* bits,
                       int32_t length) override;
  // Sound thread. Null `data` marks the end of the sound stream.
  void PushAudioData(const uint8_t* data, int32_t length) override;
  // Main thread, after decoding: fills the open chunk with canvas frames.
  void CompleteLastChunk();

  // Start time from which the next picture becomes a frame.
  int64_t nextFrameTime() const { return nextFrameTime_; }

 private:
  // One output frame from the picture, lock held by `hold`; `repeat` when
  // the frame before was made from it in this same call. False, with no
  // frame made, once no further frame is to be made.
  bool MakeFrame(const VideoInfoHeader& format, const uint8_t* bits,
                 std::unique_lock<std::mutex>& hold, bool repeat);
  // Lock held: a progress line every 300 frames.
  void ReportProgress() const;
  // Lock held: the thumbnail, once, at the first frame that reaches its time.
  void WriteThumbnailIfDue(const VideoInfoHeader& format, const uint8_t* bits);
  // No frame from here on; the sound side never waits again.
  void StopFrames();
  uint32_t fps() const { return static_cast<uint32_t>(settings_.fps); }
  uint32_t framesPerChunk() const { return writer_.chunkParameters().framesPerChunk; }

  ConversionSettings& settings_;
  std::mutex& interleaverLock_;
  AudioRing& ring_;
  FrameScaler& scaler_;
  MovieWriter& writer_;
  ThumbnailWriterFunction writeThumbnail_;
  int64_t nextFrameTime_ = 0;
  // Set and read by the picture side only.
  bool framesStopped_ = false;
};

}  // namespace tallowick
