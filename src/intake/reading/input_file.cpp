/*
 * Opens a regular file once and reads it at offsets the callers give. No read moves a shared file
 * position, so several demuxers can use one descriptor, which closes with the last owner.
 */
#include "intake/reading/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace tallowick {

int InputFile::Open(const std::string& path, std::shared_ptr<const InputFile>* file) {
  if (file == nullptr) return AVERROR(EINVAL);
  // Not blocking, so that a pipe without a writer cannot hold the open.
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return AVERROR(errno);
  // Owns the descriptor from here, so each early return closes it; the error code is taken from
  // errno before that close runs.
  std::shared_ptr<InputFile> opened(new InputFile(descriptor));
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return AVERROR(errno);
  if (S_ISDIR(status.st_mode)) return AVERROR(EISDIR);
  if (!S_ISREG(status.st_mode)) return AVERROR(EINVAL);
  // The flag was only for the open: reads go on in blocking mode.
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return AVERROR(errno);
  *file = std::move(opened);
  return 0;
}

InputFile::~InputFile() { close(descriptor_); }

int64_t InputFile::Read(int64_t offset, uint8_t* buffer, size_t size) const {
  for (;;) {
    ssize_t count = pread(descriptor_, buffer, size, static_cast<off_t>(offset));
    if (count >= 0) return count;
    // A read interrupted by a signal is tried again.
    if (errno != EINTR) return -errno;
  }
}

int64_t InputFile::Size() const {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) return -errno;
  return status.st_size;
}

}  // namespace tallowick
