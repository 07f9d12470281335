// Tests that mount file systems of their own (small disks that fill up,
// disks made read-only) run in a mount namespace of their own, inside a
// user namespace in which they are root where they are not root already:
// as `unshare --user --map-root-user --mount` starts a program. So they run
// as any user wherever the kernel allows user namespaces, and their mounts
// are seen by them and the programs they start alone, and go when they end.
#pragma once

#include <string>

namespace tallowick::testing {

// Whether this test program runs in a mount namespace made for its test.
bool InOwnMountNamespace();

// Why no mount namespace can be made for a test here; empty when one can.
const std::string& WhyNoOwnMountNamespace();

// Runs the current test again, alone, in a copy of this test program started
// in a mount namespace of its own, and takes its outcome as the current
// test's: passed; failed, with the copy's output; or skipped, with its reason.
void RunCurrentTestInOwnMountNamespace();

}  // namespace tallowick::testing

// Begins a test (or the part of a test) that mounts: outside a mount
// namespace of its own, where one can be made, it runs the whole test in one
// instead and returns from the test body; inside one, or where none can be
// made, it goes on (a disk then says why it cannot be had).
#define TALLOWICK_IN_OWN_MOUNT_NAMESPACE()                        \
  do {                                                            \
    if (!::tallowick::testing::InOwnMountNamespace() &&           \
        ::tallowick::testing::WhyNoOwnMountNamespace().empty()) { \
      ::tallowick::testing::RunCurrentTestInOwnMountNamespace();  \
      return;                                                     \
    }                                                             \
  } while (false)
