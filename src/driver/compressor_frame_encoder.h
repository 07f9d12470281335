// The frame encoders of a real run: each image goes through a JPEG
// compressor into memory, from where the movie writer appends it. The
// movie's own encoder uses the run's frame compressor; the encoders made for
// the encoding threads each have a compressor of their own.
#pragma once

#include <memory>

#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"
#include "movie/frame_encoder.h"

namespace tallowick {

class CompressorFrameEncoder : public FrameEncoder {
 public:
  // `compressor` has had no destination but the memory one of this
  // encoder; both it and `library` outlive the encoder.
  CompressorFrameEncoder(const JpegLibrary& library, j_compress_ptr compressor)
      : library_(library), compressor_(compressor) {}

  // Throws std::bad_alloc when the stream's memory cannot be had.
  bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                   EncodedStream& stream) override;

 private:
  const JpegLibrary& library_;
  j_compress_ptr compressor_;
};

// Makes encoders that each create, own and destroy a compressor of their
// own, all through one binding of the library.
class CompressorFrameEncoderMaker : public FrameEncoderMaker {
 public:
  // `library` is loaded and outlives the maker and every encoder it makes.
  explicit CompressorFrameEncoderMaker(const JpegLibrary& library) : library_(library) {}

  std::unique_ptr<FrameEncoder> MakeEncoder() override;

 private:
  const JpegLibrary& library_;
};

}  // namespace tallowick
