// How far a time stamp may lie: a file that declares its length holds no
// picture and no sound far beyond it. A stamp more than one chunk beyond
// the declared length is damaged; what carries it is dropped, and nothing
// of the movie (pictures held on, sound laid, the held picture through the
// sound's end) goes beyond that point. A file that declares no length keeps
// only the movie's capacity as its bound.
#pragma once

#include <cstdint>
#include <limits>

#include "common/chunk_parameters.h"

namespace tallowick {

class TimeStampBound {
 public:
  // No bound but the movie's capacity.
  TimeStampBound() = default;
  // The bound of a file that declares `declaredLength` (100-ns units; 0 or
  // less when it declares none), for a movie cut into `chunks`.
  TimeStampBound(int64_t declaredLength, const ChunkParameters& chunks) {
    if (declaredLength <= 0) return;
    // A chunk lasts as long as its sound: 1250 units a byte.
    const int64_t chunkLength = int64_t{chunks.audioChunkBytes} * 1250;
    latest_ = declaredLength < std::numeric_limits<int64_t>::max() - chunkLength
                  ? declaredLength + chunkLength
                  : std::numeric_limits<int64_t>::max();
  }

  // Whether a stamp (100-ns units from the start of the file) lies beyond
  // the bound.
  bool Beyond(int64_t time) const { return time > latest_; }
  // The latest time that is not beyond the bound.
  int64_t latest() const { return latest_; }
  bool bounded() const { return latest_ != std::numeric_limits<int64_t>::max(); }

 private:
  int64_t latest_ = std::numeric_limits<int64_t>::max();
};

}  // namespace tallowick
