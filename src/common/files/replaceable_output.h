// An output file that is written under a temporary name beside its final
// name and put in place only when it is complete, so that whatever happens
// on the way, the final name holds either the old file or the whole new one.
//
// The temporary is named after the final name: "clip.MOV" is written as
// ".clip.MOV.tallowick-" followed by ten letters or digits, in the same
// folder. While its writer lives it holds an exclusive flock on it; one that
// nobody holds was left by a writer that died (killed outright, a power
// cut), and `RemoveStaleTemporaries` takes it away.
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include "common/files/file_identity.h"
#include "common/files/output_file.h"

namespace tallowick {

// Files that an output must never replace.
using ProtectedFiles = std::vector<FileIdentity>;

enum class CommitResult {
  Committed,  // the new file is under the final name
  Refused,    // the final name may not be replaced (see `MayReplace`)
  Failed,     // the file could not be flushed, closed or renamed
};

// How a complete output is put in place.
struct CommitOptions {
  // The modification time the file gets before it is renamed; null for the
  // time it was written.
  const timespec* modificationTime = nullptr;
  // Whether a file already under the final name stays: the output then
  // takes only a name that nothing holds, not even a link.
  bool keepExisting = false;
};

// What a final name holds, as far as replacing it goes.
enum class ReplaceVerdict {
  Allowed,         // nothing, a regular file, or a link (dangling or to one)
  Protected,       // one of the files that must never be replaced
  Folder,          // a folder, or a link to one
  NotRegularFile,  // a device, a pipe, a socket, or a link to one
  TooLong,         // a name longer than its folder's file system takes
  NotReachable,    // the name cannot be looked at: the system's error says why
  // Anything at all, where files are kept (`CommitOptions::keepExisting`);
  // `Judge` itself never gives it.
  Taken,
};

class ReplaceableOutput {
 public:
  ReplaceableOutput() = default;
  // Discards a temporary that was not committed.
  ~ReplaceableOutput();
  ReplaceableOutput(const ReplaceableOutput&) = delete;
  ReplaceableOutput& operator=(const ReplaceableOutput&) = delete;

  // Whether a file may be put under `finalPath`: true when nothing is there
  // yet, or a regular file (or a link, dangling or to a regular file) that
  // is none of `protectedFiles`, a link followed or not. A folder or any
  // other kind of file there, a name longer than its folder takes, or one
  // that cannot be looked at, gives false.
  static bool MayReplace(const std::string& finalPath, const ProtectedFiles& protectedFiles);
  // The same judgement with its reason; with `NotReachable`, `error` (when
  // given) receives the system's error number.
  static ReplaceVerdict Judge(const std::string& finalPath, const ProtectedFiles& protectedFiles,
                              int* error = nullptr);

  // Creates a new temporary for `finalPath` in its folder and opens it for
  // writing, under the flock. The final name is not looked at. False, with
  // nothing created, when the folder takes no new file.
  bool Create(const std::string& finalPath);
  // The temporary, for writing; open from `Create` until it is closed.
  OutputFile& file() { return file_; }
  // Whether a temporary exists that is neither committed nor discarded.
  bool IsPending() const { return !temporaryPath_.empty(); }
  const std::string& temporaryPath() const { return temporaryPath_; }
  // The file that was written, from `Create` on.
  const FileIdentity& identity() const { return identity_; }
  // The system's error number (errno) of the last `Create` or `Commit` that
  // failed for a reason the system gave; 0 otherwise.
  int lastError() const { return lastError_; }

  // Closes the file (unless closed already), gives it the modification time
  // of `options` (a time that cannot be set leaves the file as it is),
  // flushes it to the disk and, when `MayReplace` allows it, renames the
  // temporary over the final name, replacing what was there (a link is
  // replaced, not followed). With `keepExisting`, any file under the final
  // name gives `Refused`, and the rename never replaces one that comes
  // meanwhile. Unless committed the temporary is left for `Discard`.
  CommitResult Commit(const ProtectedFiles& protectedFiles, const CommitOptions& options = {});
  // Closes the file and removes the temporary, if the name still leads to it.
  void Discard();
  // Removes the temporary's name as `Discard` does but leaves the file open,
  // for a process that is about to end while another thread may still be
  // writing it.
  void RemoveName();

 private:
  // Closes the lock and forgets the temporary.
  void Release();

  OutputFile file_;
  std::string finalPath_;
  std::string temporaryPath_;  // empty when there is none
  FileIdentity identity_;
  // A second descriptor of the written file that holds the flock, so that
  // the lock lasts until the temporary is renamed or removed, after `file_`
  // is closed.
  int lockDescriptor_ = -1;
  int lastError_ = 0;
};

// The bytes that one name in the folder of `path` may have at most
// (NAME_MAX of its file system, as pathconf gives it); 0 when the folder
// cannot be asked (it does not exist, say).
long LongestNameIn(const std::string& path);

// The path at which an output named `finalPath` is written: the regular
// file that a link there leads to (through any number of links), so that
// the file is replaced and the link kept; `finalPath` itself for anything
// else (nothing, a regular file, a link that leads nowhere).
std::string WrittenThroughLinks(const std::string& finalPath);

// Removes the temporaries of `finalPath` that no living writer holds. Every
// one is opened and locked first and removed only when its name still leads
// to that very file; anything else is left alone.
void RemoveStaleTemporaries(const std::string& finalPath);

// Whether two paths name the same entry of the same folder (as they would
// after their outputs were renamed), whatever way the folder is written.
bool NameTheSameEntry(const std::string& first, const std::string& second);

}  // namespace tallowick
