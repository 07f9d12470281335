// One of the movie's sample tables: a fixed number of 32-bit entries reserved
// once, held in memory already big-endian so that its first entries can be
// written to the file as one block.
#pragma once

#include <cstdint>

#include "common/byte_buffer.h"
#include "common/files/output_file.h"

namespace tallowick {

class SampleTable {
 public:
  // Reserves `capacity` entries, all zero.
  void Reserve(uint32_t capacity);
  // False, with nothing stored, when `index` is beyond the capacity.
  bool Store(uint32_t index, uint32_t value);
  uint32_t Entry(uint32_t index) const;
  // Writes the first `count` entries at the file's current position; false
  // when `count` is beyond the capacity or the write fails.
  bool WriteEntries(OutputFile& file, uint32_t count) const;

  uint32_t capacity() const { return capacity_; }

 private:
  ByteBuffer entries_;
  uint32_t capacity_ = 0;
};

}  // namespace tallowick
