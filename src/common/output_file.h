// A file open for writing, over POSIX calls: sequential writes, absolute
// seeks, seeks to the end and a query of the current position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_identity.h"

namespace tallowick {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file anew, or empties an existing one, for writing; others may
  // read it meanwhile. When `mustNotBe` is given and the path names that very
  // file, nothing is changed and the result is false.
  bool Create(const std::string& path, const FileIdentity* mustNotBe = nullptr);
  // Writes all `size` bytes at the current position.
  bool WriteAll(const void* data, size_t size);
  // The current position, from the file itself.
  bool Position(uint64_t& position) const;
  bool SeekTo(uint64_t offset);
  bool SeekToEnd();
  // Closes the file; false when the system reports a failure.
  bool Close();

  bool IsOpen() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

}  // namespace tallowick
