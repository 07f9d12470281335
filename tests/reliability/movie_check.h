// Whether a file the converter left behind is a whole movie, judged from its
// own atoms and tables and by FFmpeg's reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"

namespace tallowick::testing {

struct MovieFacts {
  std::string problem;  // empty when the movie is whole
  uint32_t frames = 0;
  uint32_t chunks = 0;
  uint32_t soundSamples = 0;
};

// A whole movie: its atoms walk from the first byte to the last, exactly
// `mdat` then `moov`; both tracks have one chunk offset for every chunk, each
// chunk its sound (`parameters.audioChunkBytes` samples) at a multiple of 512
// and then `parameters.framesPerChunk` pictures, each a JPEG stream inside the
// media data; ffprobe reads as many pictures and sound samples, and FFmpeg's
// reader reads a packet for every picture; and, with `decodePictures`, ffmpeg
// decodes every picture without a complaint (pictures that are the same byte
// for byte are decoded once). A movie without any frame is whole when its
// atoms and tables are; FFmpeg's reader takes no such movie.
MovieFacts CheckMovie(const std::string& path, const ChunkParameters& parameters,
                      bool decodePictures = true);

// Whether `bytes` are framed as one JPEG stream: a start-of-image marker
// first, an end-of-image marker last.
bool IsJpegStream(const std::vector<uint8_t>& bytes);

}  // namespace tallowick::testing
