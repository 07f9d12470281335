// A small file system of its own for a test: a tmpfs mounted on a fresh
// folder, unmounted when the object goes. It is mounted only in a mount
// namespace of the test's own (support/own_mount_namespace.h), never where
// the rest of the system would see it; without one the object says why
// there is no disk.
#pragma once

#include <cstddef>
#include <string>

#include "support/own_mount_namespace.h"
#include "support/temporary_folder.h"

namespace tallowick::testing {

// The page of the disk: every file on it takes whole pages.
inline constexpr size_t pageBytes = 4096;

// How many pages a file of `bytes` bytes takes on the disk.
inline size_t Pages(size_t bytes) { return (bytes + pageBytes - 1) / pageBytes; }

// How every reason for a missing disk begins: the test summary of `make
// test` counts the tests skipped for it.
inline constexpr char noSmallDisk[] = "no small disk: ";

class SmallDisk {
 public:
  // A disk of `bytes` bytes (a multiple of the page size).
  explicit SmallDisk(size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why there is no disk, beginning with `noSmallDisk`.
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return folder_.path(); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  // From now on nothing on the disk can be changed.
  bool MakeReadOnly();

 private:
  TemporaryFolder folder_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace tallowick::testing
