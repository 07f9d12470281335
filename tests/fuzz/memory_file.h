// A file that lives in memory alone (a memfd), with a path under /proc for
// the code that opens its files by name: inputs and outputs of the fuzz
// targets that never touch a disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::fuzzing {

class MemoryFile {
 public:
  // Creates an empty file; ends the process when the system has none to
  // give, since no run can go on without it.
  explicit MemoryFile(const char* name);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The file's contents become exactly the `size` bytes at `data`; ends the
  // process when they cannot be written.
  void Replace(const uint8_t* data, size_t size);
  // The length of the file now.
  uint64_t Size() const;
  // The whole contents; empty when the file is longer than `limit` bytes.
  std::vector<uint8_t> Contents(uint64_t limit) const;
  // `size` bytes at `offset`; false when the file ends before them.
  bool ReadAt(uint64_t offset, void* data, size_t size) const;
  // A name that opens this very file: "/proc/self/fd/" and its descriptor.
  const std::string& path() const { return path_; }

 private:
  int descriptor_;
  std::string path_;
};

}  // namespace tallowick::fuzzing
