// What a finished movie says about itself, read in tests from the atom tree
// (by atom names and the field layout of the QuickTime format, not by the
// writer's own offsets).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::testing {

struct TrackFacts {
  uint64_t trakOffset = 0;
  uint32_t trakSize = 0, mdiaSize = 0, minfSize = 0, stblSize = 0;
  std::string handlerSubtype;  // of the media handler: "vide" or "soun"
  uint32_t trackId = 0, trackDuration = 0, trackWidth = 0, trackHeight = 0;  // 16.16
  uint16_t trackVolume = 0;
  uint32_t mediaTimeScale = 0, mediaDuration = 0;
  uint32_t timeToSampleCount = 0, timeToSampleDuration = 0;
  uint32_t samplesPerChunk = 0;
  uint32_t sampleSizeAtomSize = 0, constantSampleSize = 0, sampleSizeCount = 0;
  std::vector<uint32_t> sampleSizes;  // the table, when the sizes vary
  uint64_t chunkOffsetAtomOffset = 0;
  uint32_t chunkOffsetAtomSize = 0;
  std::vector<uint32_t> chunkOffsets;
};

struct MovieFacts {
  std::string error;  // empty when the file is well formed and complete
  uint32_t mdatSize = 0;
  uint64_t moovOffset = 0;
  uint32_t moovSize = 0;
  uint32_t movieTimeScale = 0, movieDuration = 0;
  TrackFacts video, sound;
  uint16_t jpegWidth = 0, jpegHeight = 0;  // of the `jpeg` sample description
  uint32_t soundSampleRate = 0;            // 16.16, of the `raw ` sample description
};

// Walks the file; `error` says what is missing or malformed. Exactly `mdat`
// at offset 0 followed by `moov` with `mvhd` and two tracks is accepted.
MovieFacts ReadMovieFacts(const std::vector<uint8_t>& bytes);

}  // namespace tallowick::testing
