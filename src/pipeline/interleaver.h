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

  // ... (defined by the implementation)
};

}  // namespace tallowick
