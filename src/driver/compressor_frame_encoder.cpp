#include "driver/compressor_frame_encoder.h"

#include <new>

#include "common/bitmap_types.h"
#include "jpeg/jpeg_frame_encoder.h"
#include "jpeg/memory_destination.h"

namespace tallowick {

namespace {

// An encoder with its compressor, created with it and destroyed with it.
class OwnCompressorEncoder : public FrameEncoder {
 public:
  explicit OwnCompressorEncoder(const JpegLibrary& library)
      : library_(library), encoder_(library, &compressor_.compressor) {
    CreateFrameCompressor(library_, compressor_);
  }
  ~OwnCompressorEncoder() override { DestroyFrameCompressor(library_, compressor_); }
  OwnCompressorEncoder(const OwnCompressorEncoder&) = delete;
  OwnCompressorEncoder& operator=(const OwnCompressorEncoder&) = delete;

  bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                   EncodedStream& stream) override {
    return encoder_.EncodeFrame(image, quality, rowsReady, stream);
  }

 private:
  const JpegLibrary& library_;
  FrameCompressor compressor_;
  CompressorFrameEncoder encoder_;
};

}  // namespace

bool CompressorFrameEncoder::EncodeFrame(const FrameImage& image, int quality,
                                         RowReadiness* rowsReady, EncodedStream& stream) {
  InstallMemoryDestination(compressor_, stream);
  const bool encoded =
      tallowick::EncodeFrame(image.description, sizeof(CanvasHeaderBlock), library_, compressor_,
                             image.pixels, quality, rowsReady);
  // Thrown here, with the library's call behind it.
  if (MemoryDestinationFellShort(compressor_)) throw std::bad_alloc();
  return encoded;
}

std::unique_ptr<FrameEncoder> CompressorFrameEncoderMaker::MakeEncoder() {
  return std::make_unique<OwnCompressorEncoder>(library_);
}

}  // namespace tallowick
