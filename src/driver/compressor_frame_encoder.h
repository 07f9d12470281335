// The frame encoders of a real run: each image goes through a JPEG
// compressor into memory, from where the movie writer appends it. Every
// encoder has a compressor of its own, the movie's own encoder and those
// made for the encoding threads alike.
#pragma once

#include <memory>

#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"
#include "movie/frame_encoder.h"

namespace tallowick {

// An encoder with its compressor, created with it and destroyed with it.
class OwnCompressorEncoder : public FrameEncoder {
 public:
  // `library` is loaded and outlives the encoder.
  explicit OwnCompressorEncoder(const JpegLibrary& library) : compressor_(library) {}

  // Throws std::bad_alloc when the stream's memory cannot be had. False
  // when the JPEG library raised an error (its message printed), then and
  // for every image after.
  bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                   EncodedStream& stream) override;
  // Whether the JPEG library has raised an error in the compressor, its
  // creation included.
  bool failed() const { return compressor_.failed(); }

 private:
  FrameCompressor compressor_;
};

// Makes encoders that each own a compressor of their own, all through one
// binding of the library.
class CompressorFrameEncoderMaker : public FrameEncoderMaker {
 public:
  // `library` is loaded and outlives the maker and every encoder it makes.
  explicit CompressorFrameEncoderMaker(const JpegLibrary& library) : library_(library) {}

  std::unique_ptr<FrameEncoder> MakeEncoder() override;

 private:
  const JpegLibrary& library_;
};

}  // namespace tallowick
