// An owned block of bytes and its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tallowick {

class OutputFile;

class ByteBuffer {
 public:
  // Frees the old block and obtains a new one of `size` bytes; its contents
  // are undefined. A failed allocation ends the process.
  void Reset(size_t size);
  // Sets every byte of the block to 0.
  void Clear();
  // Releases the block; the buffer is empty with size 0 afterwards.
  void Free();
  // Writes the whole block to the file at its current position.
  bool Write(OutputFile& file) const;

  uint8_t* data() { return block_.get(); }
  const uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> block_;
  size_t size_ = 0;
};

}  // namespace tallowick
