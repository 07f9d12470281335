// A whole movie written in a test with stand-in pictures, read back whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "movie_facts.h"

namespace tallowick::testing {

struct WrittenMovie {
  ChunkParameters parameters{};
  bool writeFailed = false;
  uint32_t frameCount = 0;
  uint32_t chunkCount = 0;
  uint32_t chunkCapacity = 0;
  // The writer's tables, first `frameCount` or `chunkCount` entries.
  std::vector<uint32_t> sampleSizes, videoChunkOffsets, audioChunkOffsets;
  std::vector<uint8_t> bytes;
};

// `chunks` chunks at `fps` of pictures whose streams are `streamLength` bytes,
// finalised for `width` x `height`.
WrittenMovie WriteStandInMovie(int32_t fps, uint32_t chunks, uint32_t streamLength,
                               int32_t width = 320, int32_t height = 240);

// Empty when the media data holds, for every chunk in the file's tables, the
// chunk's sound, then its pictures of `streamLength` stand-in bytes each
// followed by zeros to their table size, then zeros to the next chunk; and
// nothing but zeros between the `mdat` head and the first chunk. Otherwise
// the first difference.
std::string MediaDataMismatch(const std::vector<uint8_t>& bytes, const MovieFacts& facts,
                              const ChunkParameters& parameters, uint32_t streamLength);

}  // namespace tallowick::testing
