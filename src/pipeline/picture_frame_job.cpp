#include "pipeline/picture_frame_job.h"

#include <utility>

#include "scaler/frame_scaler.h"

namespace tallowick {

PictureFrameJob::PictureFrameJob(WorkerCanvases& canvases, const VideoInfoHeader& format,
                                 PicturePixels pixels, int quality, uint64_t drawing)
    : canvases_(canvases),
      format_(format),
      pixels_(std::move(pixels)),
      quality_(quality),
      drawing_(drawing) {}

bool PictureFrameJob::Encode(FrameEncoder& encoder, unsigned worker, EncodedStream& stream) {
  FrameScaler& canvas = canvases_.CanvasOf(worker);
  FrameScaler::Drawing drawing = pixels_.planar()
                                     ? canvas.Draw(pixels_.planes)
                                     : canvas.Draw(format_.bmiHeader, pixels_.bits.get());
  if (drawing_ != 0) {
    // Drawn whole first, so that the picture goes back to the decoder
    // before the frame is encoded: the decoder has only a few.
    drawing.Finish();
    canvases_.MarkDrawn(worker, drawing_);
    pixels_ = PicturePixels{};
  }
  const bool encoded = encoder.EncodeFrame(drawing.image(), quality_, drawing.rowsReady(), stream);
  drawing.Finish();
  pixels_ = PicturePixels{};
  return encoded;
}
}  // namespace tallowick
