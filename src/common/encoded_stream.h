// One encoded picture held in memory: a block that grows as an encoder fills
// it, and the length of the stream in it. The block is kept from one picture
// to the next, so that pictures of a like size allocate only at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tallowick {

class EncodedStream {
 public:
  const uint8_t* data() const { return block_.get(); }
  // Bytes of the stream: the first bytes of the block.
  size_t size() const { return size_; }

  // The whole block, for an encoder to write into.
  uint8_t* block() { return block_.get(); }
  size_t capacity() const { return capacity_; }
  // Makes the block at least `capacity` bytes, keeping the stream's bytes.
  // False, with the block as it was, when the memory cannot be had.
  bool Reserve(size_t capacity);
  // The stream is the first `size` bytes of the block, at most its capacity.
  void SetSize(size_t size) { size_ = size < capacity_ ? size : capacity_; }
  // The stream is `size` bytes from `data`; false, with the stream as it
  // was, when the memory cannot be had.
  bool Assign(const void* data, size_t size);
  // Swaps blocks and streams with `other`, without copying.
  void Swap(EncodedStream& other);

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

}  // namespace tallowick
