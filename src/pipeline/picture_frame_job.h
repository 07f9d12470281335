// One frame of a picture, drawn and encoded on a thread of the encoding
// queue: the picture is drawn on that thread's own canvas, and held until
// it is.
#pragma once

#include <cstdint>

#include "common/pictures/bitmap_types.h"
#include "common/sample_sinks.h"
#include "movie/frame_encoder.h"
#include "pipeline/worker_canvases.h"

namespace tallowick {

class PictureFrameJob : public FrameJob {
 public:
  // The picture of `format` and `pixels` at `quality`; `drawing` numbers its
  // drawing on a canvas (0 when it is passed through, not drawn).
  // `canvases` outlives the job.
  PictureFrameJob(WorkerCanvases& canvases, const VideoInfoHeader& format, PicturePixels pixels,
                  int quality, uint64_t drawing);

  // Draws the picture on worker `worker`'s canvas and lets it go, then
  // encodes the canvas (a picture passed through is let go once encoded).
  bool Encode(FrameEncoder& encoder, unsigned worker, EncodedStream& stream) override;

 private:
  WorkerCanvases& canvases_;
  VideoInfoHeader format_;
  PicturePixels pixels_;
  int quality_;
  uint64_t drawing_;
};

}  // namespace tallowick
