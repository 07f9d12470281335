// The input file, opened once and read by every demuxer of the graph at
// positions of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tallowick {

class InputFile {
 public:
  // Opens `path` for reading: 0, or AVERROR(errno) of the failure. Only a
  // regular file is taken (a pipe or a device could block the open or never
  // end): AVERROR(EISDIR) for a folder, AVERROR(EINVAL) for anything else.
  static int Open(const std::string& path, std::shared_ptr<const InputFile>* file);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Up to `size` bytes at `offset` into `buffer`: the count read, 0 at the
  // end of the file, a negative errno value on failure. Safe from any
  // thread.
  int64_t Read(int64_t offset, uint8_t* buffer, size_t size) const;
  // The size now, or a negative errno value.
  int64_t Size() const;

 private:
  explicit InputFile(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace tallowick
