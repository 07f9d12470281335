#include "common/files/replaceable_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "common/files/owned_file.h"

namespace tallowick {
namespace {

constexpr char temporaryMark[] = ".tallowick-";
constexpr size_t suffixLength = 10;
constexpr char suffixCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The usual limit of one name in a folder.
constexpr size_t longestName = 255;
// Names taken by others are tried again with another suffix this often.
constexpr int creationAttempts = 100;

// The folder part of a path with its final "/", or "" for a bare name.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OpenableFolder(const std::string& folderPart) {
  return folderPart.empty() ? std::string(".") : folderPart;
}

FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// The temporary's name up to its suffix: a dot, the final name (cut short,
// never inside a UTF-8 character, when the whole would not fit a folder
// entry), then the mark.
std::string TemporaryNameStem(const std::string& finalPath) {
  std::string name = NamePart(finalPath);
  const size_t room = longestName - 1 - (sizeof temporaryMark - 1) - suffixLength;
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + temporaryMark;
}

uint64_t MixedBits(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

std::string RandomSuffix() {
  unsigned char bytes[suffixLength];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the system's random bytes: the clock, the process and a count.
    static uint64_t count = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_sec) * 1000000000ull +
                    static_cast<uint64_t>(now.tv_nsec) + (static_cast<uint64_t>(getpid()) << 40) +
                    ++count;
    for (unsigned char& byte : bytes) {
      seed = MixedBits(seed);
      byte = static_cast<unsigned char>(seed);
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) {
    suffix += suffixCharacters[byte % (sizeof suffixCharacters - 1)];
  }
  return suffix;
}

bool IsSuffixCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether `name` is one of the temporaries whose names begin with `stem`.
bool IsTemporaryName(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + suffixLength || name.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     IsSuffixCharacter);
}

// Renames `from` to `to` unless `to` exists (a dangling link included):
// 0, or the system's error number, EEXIST when `to` exists.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename so: looked at just before.
  struct stat status {};
  if (lstat(to.c_str(), &status) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

}  // namespace

ReplaceableOutput::~ReplaceableOutput() { Discard(); }

bool ReplaceableOutput::MayReplace(const std::string& finalPath,
                                   const ProtectedFiles& protectedFiles) {
  return Judge(finalPath, protectedFiles) == ReplaceVerdict::Allowed;
}

ReplaceVerdict ReplaceableOutput::Judge(const std::string& finalPath,
                                        const ProtectedFiles& protectedFiles, int* error) {
  auto unreachable = [error] {
    if (error != nullptr) *error = errno;
    return ReplaceVerdict::NotReachable;
  };
  auto isProtected = [&](const struct stat& found) {
    return std::find(protectedFiles.begin(), protectedFiles.end(), IdentityOf(found)) !=
           protectedFiles.end();
  };
  auto kindOf = [](const struct stat& found) {
    if (S_ISREG(found.st_mode)) return ReplaceVerdict::Allowed;
    return S_ISDIR(found.st_mode) ? ReplaceVerdict::Folder : ReplaceVerdict::NotRegularFile;
  };
  const long longest = LongestNameIn(finalPath);
  if (longest > 0 && NamePart(finalPath).size() > static_cast<size_t>(longest)) {
    return ReplaceVerdict::TooLong;
  }
  struct stat status {};
  if (lstat(finalPath.c_str(), &status) != 0) {
    return errno == ENOENT ? ReplaceVerdict::Allowed : unreachable();
  }
  if (isProtected(status)) return ReplaceVerdict::Protected;
  if (!S_ISLNK(status.st_mode)) return kindOf(status);
  struct stat target {};
  if (stat(finalPath.c_str(), &target) != 0) {
    return errno == ENOENT ? ReplaceVerdict::Allowed : unreachable();
  }
  if (isProtected(target)) return ReplaceVerdict::Protected;
  return kindOf(target);
}

bool ReplaceableOutput::Create(const std::string& finalPath) {
  Discard();
  lastError_ = 0;
  const std::string stem = FolderPart(finalPath) + TemporaryNameStem(finalPath);
  for (int attempt = 0; attempt < creationAttempts; ++attempt) {
    const std::string path = stem + RandomSuffix();
    if (!file_.CreateExclusive(path)) {
      if (errno == EEXIST) continue;
      lastError_ = file_.lastError();
      return false;
    }
    struct stat status {};
    const int lock = fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (lock < 0 || fstat(lock, &status) != 0) {
      lastError_ = errno;
      if (lock >= 0) close(lock);
      file_.Close();
      unlink(path.c_str());
      return false;
    }
    // Another run may have taken the new file for a stale one and removed
    // it: a name of another suffix then.
    if (!TakeAsOwn(lock, path, IdentityOf(status))) {
      close(lock);
      file_.Close();
      continue;
    }
    finalPath_ = finalPath;
    temporaryPath_ = path;
    identity_ = IdentityOf(status);
    lockDescriptor_ = lock;
    return true;
  }
  lastError_ = EEXIST;
  return false;
}

CommitResult ReplaceableOutput::Commit(const ProtectedFiles& protectedFiles,
                                       const CommitOptions& options) {
  lastError_ = 0;
  if (!IsPending()) return CommitResult::Failed;
  if (!file_.Close()) {
    lastError_ = file_.lastError();
    return CommitResult::Failed;
  }
  if (options.modificationTime != nullptr) {
    // The access time stays; a date that cannot be set is no reason to lose
    // the output.
    const timespec times[2] = {{0, UTIME_OMIT}, *options.modificationTime};
    futimens(lockDescriptor_, times);
  }
  // Once renamed, the new file must not turn out empty after a power cut.
  // The lock's descriptor reaches the same file after `file_` is closed.
  if (fdatasync(lockDescriptor_) != 0 && errno != EINVAL) {
    lastError_ = errno;
    return CommitResult::Failed;
  }
  if (options.keepExisting) {
    const int error = RenameWithoutReplacing(temporaryPath_, finalPath_);
    if (error == EEXIST) return CommitResult::Refused;
    if (error != 0) {
      lastError_ = error;
      return CommitResult::Failed;
    }
    Release();
    return CommitResult::Committed;
  }
  if (!MayReplace(finalPath_, protectedFiles)) return CommitResult::Refused;
  if (rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
    lastError_ = errno;
    return CommitResult::Failed;
  }
  Release();
  return CommitResult::Committed;
}

void ReplaceableOutput::Discard() {
  RemoveName();
  file_.Close();
}

void ReplaceableOutput::RemoveName() {
  if (IsPending() && NameLeadsTo(temporaryPath_, identity_)) unlink(temporaryPath_.c_str());
  Release();
}

void ReplaceableOutput::Release() {
  if (lockDescriptor_ >= 0) close(lockDescriptor_);
  lockDescriptor_ = -1;
  temporaryPath_.clear();
}

long LongestNameIn(const std::string& path) {
  const long longest = pathconf(OpenableFolder(FolderPart(path)).c_str(), _PC_NAME_MAX);
  return longest > 0 ? longest : 0;
}

std::string WrittenThroughLinks(const std::string& finalPath) {
  struct stat status {};
  if (lstat(finalPath.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return finalPath;
  char target[PATH_MAX];
  if (stat(finalPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      realpath(finalPath.c_str(), target) == nullptr) {
    return finalPath;
  }
  return target;
}

void RemoveStaleTemporaries(const std::string& finalPath) {
  const std::string folderPart = FolderPart(finalPath);
  const std::string stem = TemporaryNameStem(finalPath);
  std::vector<std::string> found;
  {
    std::unique_ptr<DIR, FolderCloser> folder(opendir(OpenableFolder(folderPart).c_str()));
    if (!folder) return;
    while (const dirent* entry = readdir(folder.get())) {
      if (IsTemporaryName(entry->d_name, stem)) found.push_back(entry->d_name);
    }
  }
  for (const std::string& name : found) RemoveWhenStale(folderPart + name);
}

bool NameTheSameEntry(const std::string& first, const std::string& second) {
  if (NamePart(first) != NamePart(second)) return false;
  const std::string firstFolder = FolderPart(first);
  const std::string secondFolder = FolderPart(second);
  struct stat firstStatus {};
  struct stat secondStatus {};
  if (stat(OpenableFolder(firstFolder).c_str(), &firstStatus) != 0 ||
      stat(OpenableFolder(secondFolder).c_str(), &secondStatus) != 0) {
    return firstFolder == secondFolder;
  }
  return IdentityOf(firstStatus) == IdentityOf(secondStatus);
}

}  // namespace tallowick
