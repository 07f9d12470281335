#include "driver/compressor_frame_encoder.h"

#include <new>

#include "common/pictures/bitmap_types.h"
#include "jpeg/encoding/jpeg_frame_encoder.h"
#include "jpeg/encoding/memory_destination.h"

namespace tallowick {

bool OwnCompressorEncoder::EncodeFrame(const FrameImage& image, int quality,
                                       RowReadiness* rowsReady, EncodedStream& stream) {
  // A compressor the library failed in (its message printed) encodes
  // nothing, which fails the movie as a write that fails does.
  if (!InstallMemoryDestination(compressor_, stream)) return false;
  const bool encoded = tallowick::EncodeFrame(image.description, sizeof(CanvasHeaderBlock),
                                              compressor_, image.pixels, quality, rowsReady);
  // Thrown here, with the library's call behind it.
  if (MemoryDestinationFellShort(compressor_)) throw std::bad_alloc();
  return encoded;
}

std::unique_ptr<FrameEncoder> CompressorFrameEncoderMaker::MakeEncoder() {
  return std::make_unique<OwnCompressorEncoder>(library_);
}

}  // namespace tallowick
