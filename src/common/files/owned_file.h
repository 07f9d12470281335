// Files that a living process marks as its own while it needs them, by an
// exclusive flock on them: one that nobody holds was left by a process that
// died (killed outright, a power cut), and may be removed. The temporaries
// of the outputs and the numbers claimed on a camera's card are such files.
#pragma once

#include <string>

#include "common/files/file_identity.h"

namespace tallowick {

// Takes the file `identity`, just created at `path` and open at
// `descriptor`, as the caller's own: locks it and checks that `path` still
// leads to it (between its creation and the lock another process may have
// found it unlocked, taken it for a stale one and removed it). True when it
// is the caller's; a file system without flock counts as locked.
bool TakeAsOwn(int descriptor, const std::string& path, const FileIdentity& identity);

// Whether `path`, not followed if it is a link, is the file `identity`.
bool NameLeadsTo(const std::string& path, const FileIdentity& identity);

// Removes the regular file at `path` when no living process holds it; it
// is opened and locked first, and removed only when its name still leads to
// that very file. True when it was removed.
bool RemoveWhenStale(const std::string& path);

}  // namespace tallowick
