// Whether the bytes of a finished movie are a whole movie in the converter's
// layout, read from its own atoms and tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"

namespace tallowick::fuzzing {

// Empty when the atoms walk from the first byte to the last, exactly `mdat`
// then `moov`, and the tables agree with one another and with the layout:
// one time-to-sample and sample-size entry per frame, `framesPerChunk`
// frames in every chunk, one sound offset and one picture offset per chunk,
// each chunk its sound (`audioChunkBytes` samples) at a multiple of 512 and
// right after it its pictures, every picture padded to 16 bytes and inside
// its chunk, the chunks in file order inside the media data. With
// `jpegPictures` every picture begins with a JPEG start-of-image marker.
// Otherwise what is wrong.
std::string WholeMovieProblem(const std::vector<uint8_t>& bytes, const ChunkParameters& parameters,
                              bool jpegPictures);

}  // namespace tallowick::fuzzing
