/*
 * Mounts a tmpfs of a given size on a temporary folder, or records in reason_ why it could not;
 * mounted_ decides whether there is anything to remount or unmount.
 */
#include "support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tallowick::testing {

SmallDisk::SmallDisk(size_t bytes) {
  if (!InOwnMountNamespace()) {
    const std::string& why = WhyNoOwnMountNamespace();
    reason_ = std::string(noSmallDisk) +
              (why.empty() ? "the test does not run in a mount namespace of its own" : why);
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string(noSmallDisk) + "cannot mount a small tmpfs: " + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Runs before folder_ is destroyed, so the disk is off the folder when that is removed;
  // MNT_DETACH works even while a file on it is open.
  if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
}

bool SmallDisk::MakeReadOnly() {
  return mounted_ &&
         mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace tallowick::testing
