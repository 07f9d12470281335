// The form of a movie writer fuzz input: the frame rate and the size, then
// one step after another, every number little-endian and of fixed width, so
// that seeds can be written as scripts. Where the input ends, every number
// reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallowick::fuzzing {

// What one step asks of the writer; its operands follow it in this order.
enum class MovieStep : uint8_t {
  StartChunkWithRoom,   // none: as the pipeline opens a chunk, when there is room
  StartChunkWithSound,  // sound bytes (32 bits): a chunk opened regardless
  AppendFrame,          // stream bytes (16 bits)
  AppendFrameWithHole,  // length / 2 (32 bits): a long frame, held to 1 MiB in memory
  AppendFailingFrame,   // stream bytes written before the failure (8 bits)
  RepeatLastFrame,      // none
  EndChunk,             // none
  WholeChunks,          // chunks (16 bits), stream bytes of each frame (8 bits)
  Count,
};

class MovieScriptReader {
 public:
  MovieScriptReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return offset_ >= size_; }
  // The next `bytes` bytes (at most 4) as a number.
  uint32_t Take(size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i, ++offset_) {
      if (offset_ < size_) value |= uint32_t{data_[offset_]} << (8 * i);
    }
    return value;
  }
  MovieStep TakeStep() {
    return static_cast<MovieStep>(Take(1) % static_cast<uint32_t>(MovieStep::Count));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

class MovieScriptWriter {
 public:
  // A script's head: frame rate minus 1, width / 8 minus 1, height / 8
  // minus 1.
  MovieScriptWriter(uint32_t fps, uint16_t width, uint16_t height) {
    Put(fps - 1, 4);
    Put(width / 8 - 1, 2);
    Put(height / 8 - 1, 2);
  }
  MovieScriptWriter& Step(MovieStep step) {
    Put(static_cast<uint8_t>(step), 1);
    return *this;
  }
  MovieScriptWriter& Operand(uint32_t value, size_t bytes) {
    Put(value, bytes);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Put(uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace tallowick::fuzzing
