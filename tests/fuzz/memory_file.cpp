/*
 * Keeps one memfd open for the object's whole life and does all reading and writing at explicit
 * offsets, so the descriptor's own file position never matters; system call failures end the
 * process, except in reads, which report them to the caller.
 */
#include "memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tallowick::fuzzing {

namespace {

[[noreturn]] void Abandon(const char* what) {
  std::perror(what);
  std::abort();
}

}  // namespace

MemoryFile::MemoryFile(const char* name) : descriptor_(memfd_create(name, MFD_CLOEXEC)) {
  if (descriptor_ < 0) Abandon("memfd_create");
  // The path resolves only within this process and while the descriptor stays open.
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() { close(descriptor_); }

void MemoryFile::Replace(const uint8_t* data, size_t size) {
  // Without this, 4 bytes written over 10 would leave the old last 6 in place.
  if (ftruncate(descriptor_, 0) != 0) Abandon("ftruncate");
  size_t written = 0;
  while (written < size) {
    const ssize_t count =
        pwrite(descriptor_, data + written, size - written, static_cast<off_t>(written));
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 must stop the loop too, as it would otherwise repeat forever.
    if (count <= 0) Abandon("pwrite");
    written += static_cast<size_t>(count);
  }
}

uint64_t MemoryFile::Size() const {
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) Abandon("fstat");
  return static_cast<uint64_t>(status.st_size);
}

bool MemoryFile::ReadAt(uint64_t offset, void* data, size_t size) const {
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t count =
        pread(descriptor_, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) continue;
    // 0 means the end of the file; bytes read before it stay in `data`.
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

std::vector<uint8_t> MemoryFile::Contents(uint64_t limit) const {
  const uint64_t size = Size();
  if (size > limit) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!ReadAt(0, bytes.data(), bytes.size())) return {};
  return bytes;
}

}  // namespace tallowick::fuzzing
