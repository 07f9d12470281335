// The identity of a file on disk (device and inode), so that two paths that
// name the same file can be told apart from two that merely look alike.
#pragma once

#include <sys/types.h>

#include <string>

namespace tallowick {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// Fills `identity` for the file at `path`; false when it cannot be looked at.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

}  // namespace tallowick
