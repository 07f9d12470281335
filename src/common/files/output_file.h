// A file open for writing, over POSIX calls: sequential writes, absolute
// seeks, seeks to the end and a query of the current position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files/file_identity.h"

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
  // Creates a new file that must not exist yet (nor be a link), with the mode
  // a new file gets under the umask. False, with `errno` from the system,
  // when it cannot be made.
  bool CreateExclusive(const std::string& path);
  // Writes all `size` bytes at the current position.
  bool WriteAll(const void* data, size_t size);
  // The current position, from the file itself.
  bool Position(uint64_t& position) const;
  bool SeekTo(uint64_t offset);
  bool SeekToEnd();
  // Closes the file; false when the system reports a failure.
  bool Close();

  // The system's error number (errno) of the last call above that failed
  // for a reason the system gave, since the file was created; 0 while none
  // has. Set by the thread that made the call.
  int lastError() const { return lastError_; }

  bool IsOpen() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }

 private:
  // Keeps `errno` as `lastError_`; always false.
  bool Failed() const;

  int descriptor_ = -1;
  mutable int lastError_ = 0;
};

}  // namespace tallowick
