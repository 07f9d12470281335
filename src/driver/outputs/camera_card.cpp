#include "driver/outputs/camera_card.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/files/owned_file.h"

namespace tallowick {
namespace {

constexpr char dcimName[] = "DCIM";
constexpr char defaultPrefix[] = "MVI_";
constexpr int highestFileNumber = 9999;
constexpr int lowestFolderNumber = 100;
constexpr int highestFolderNumber = 999;
// Folders that change under the choice (other converters taking numbers,
// making and removing folders) are read again at most this often.
constexpr int choosingAttempts = 64;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A letter, digit or "_" of a DCF name. Lower-case letters are read too, as
// file systems that show short names in lower case list them.
bool IsNameCharacter(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(const std::string& first, const char* second) {
  if (first.size() != std::strlen(second)) return false;
  for (size_t index = 0; index < first.size(); ++index) {
    if (UpperCase(first[index]) != UpperCase(second[index])) return false;
  }
  return true;
}

int DigitsValue(const std::string& text, size_t from, size_t count) {
  int value = 0;
  for (size_t index = from; index < from + count; ++index) value = value * 10 + (text[index] - '0');
  return value;
}

// The number of a DCF folder's name ("100CANON" gives 100); none for any
// other name.
std::optional<int> FolderNumber(const std::string& name) {
  if (name.size() != 8) return std::nullopt;
  for (size_t index = 0; index < 3; ++index) {
    if (!IsDigit(name[index])) return std::nullopt;
  }
  for (size_t index = 3; index < 8; ++index) {
    if (!IsNameCharacter(name[index])) return std::nullopt;
  }
  const int number = DigitsValue(name, 0, 3);
  if (number < lowestFolderNumber) return std::nullopt;
  return number;
}

// A DCF file's name: four characters, four digits, a "." and an extension.
struct FileName {
  std::string prefix;  // upper case
  int number;
};

std::optional<FileName> ParseFileName(const std::string& name) {
  if (name.size() < 10 || name[8] != '.') return std::nullopt;
  FileName parsed{"", 0};
  for (size_t index = 0; index < 4; ++index) {
    if (!IsNameCharacter(name[index])) return std::nullopt;
    parsed.prefix += UpperCase(name[index]);
  }
  for (size_t index = 4; index < 8; ++index) {
    if (!IsDigit(name[index])) return std::nullopt;
  }
  parsed.number = DigitsValue(name, 4, 4);
  return parsed;
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};
using FolderOwner = std::unique_ptr<DIR, FolderCloser>;

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// `path` without the slashes it ends with ("/" stays).
std::string WithoutEndingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The folder part of `path` without its final "/": "." for a bare name,
// "/" for a name in the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolderItself(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The path with every link and "." or ".." resolved; empty when it cannot be.
std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

// The path of a folder as given when its last part is the folder's own name,
// else its canonical path (for ".", "..", or a link).
std::string NamedPath(const std::string& path, const std::string& canonical) {
  const std::string trimmed = WithoutEndingSlashes(path);
  return LastPart(trimmed) == LastPart(canonical) ? trimmed : canonical;
}

// The DCF folder of `dcim` with the highest number, or with `number` when
// it is given; empty when there is none. Of two with one number, the later
// name counts. False when `dcim` cannot be read.
bool FindDcfFolder(const std::string& dcim, std::optional<int> number, std::string* found) {
  found->clear();
  FolderOwner folder(opendir(dcim.c_str()));
  if (!folder) return false;
  int foundNumber = 0;
  while (const dirent* entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    const std::optional<int> candidate = FolderNumber(name);
    if (!candidate || (number && *candidate != *number)) continue;
    if (*candidate < foundNumber || (*candidate == foundNumber && name < *found)) continue;
    if (!IsFolderItself(Joined(dcim, name))) continue;
    foundNumber = *candidate;
    *found = name;
  }
  return true;
}

// What a DCF folder's files say about the next name.
struct FolderFiles {
  int highestNumber = 0;  // 0 when it holds none
  // Each prefix with how many files have it and the highest number among them.
  std::map<std::string, std::pair<int, int>> prefixes;

  // The prefix most files have; of two as common, the one of the higher
  // number, and of two alike in that too, the first in the map's order.
  // Empty when the folder holds no DCF file.
  std::string MostUsedPrefix() const {
    std::string chosen;
    std::pair<int, int> best{0, -1};
    for (const auto& [prefix, use] : prefixes) {
      if (use > best) {
        best = use;
        chosen = prefix;
      }
    }
    return chosen;
  }
};

std::string SystemReason(const std::string& what, int error) {
  return what + " (" + std::strerror(error) + ")";
}

// Reads the DCF files of the folder `path`; the claims of numbers found
// there that no living converter holds go. False, with `errno` set, when
// the folder cannot be read.
bool ReadFolderFiles(const std::string& path, FolderFiles* files) {
  std::vector<std::string> claims;
  {
    FolderOwner folder(opendir(path.c_str()));
    if (!folder) return false;
    while (const dirent* entry = readdir(folder.get())) {
      if (CardNumberClaim::IsClaimName(entry->d_name)) claims.push_back(entry->d_name);
      const std::optional<FileName> name = ParseFileName(entry->d_name);
      if (!name) continue;
      if (name->number > files->highestNumber) files->highestNumber = name->number;
      auto& use = files->prefixes[name->prefix];
      ++use.first;
      if (name->number > use.second) use.second = name->number;
    }
  }
  for (const std::string& claim : claims) RemoveWhenStale(Joined(path, claim));
  return true;
}

// The prefix that most files of the DCF folder numbered one below
// `folderName` have (the folder the camera filled before, or another
// converter that made `folderName` did); empty when there is none.
std::string PrefixOfFolderBefore(const std::string& dcim, const std::string& folderName) {
  const std::optional<int> number = FolderNumber(folderName);
  std::string before;
  if (!number || *number <= lowestFolderNumber || !FindDcfFolder(dcim, *number - 1, &before) ||
      before.empty()) {
    return {};
  }
  FolderFiles files;
  if (!ReadFolderFiles(Joined(dcim, before), &files)) return {};
  return files.MostUsedPrefix();
}

enum class Claiming {
  Claimed,   // the number is claimed
  Full,      // no number up to 9999 is left
  Vanished,  // the folder is gone
  Failed,    // the folder takes no claim: `problem` says why
};

// Claims in `folder` the first number after `highest` that no living
// converter holds, into `claim` and `number`.
Claiming ClaimNumberAfter(const std::string& folder, int highest, CardNumberClaim* claim,
                          int* number, std::string* problem) {
  for (int candidate = highest + 1; candidate <= highestFileNumber; ++candidate) {
    switch (claim->Claim(folder, candidate)) {
      case CardNumberClaim::Result::Claimed:
        *number = candidate;
        return Claiming::Claimed;
      case CardNumberClaim::Result::Taken:
        continue;
      case CardNumberClaim::Result::Failed:
        if (errno == ENOENT) return Claiming::Vanished;
        *problem = folder + ": " + SystemReason("takes no new file", errno);
        return Claiming::Failed;
    }
  }
  return Claiming::Full;
}

// `number` (0 up to 10 to the power of `digits`) with leading zeros.
std::string Digits(int number, size_t digits) {
  std::string text = std::to_string(number);
  return std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

}  // namespace

CardFolder FindCardFolder(const std::string& path) {
  CardFolder result;
  if (path.empty() || !IsFolder(path)) return result;
  const std::string canonical = CanonicalPath(path);
  if (canonical.empty()) return result;

  std::string dcim;
  if (IsFolderItself(Joined(path, dcimName))) {
    dcim = Joined(WithoutEndingSlashes(path), dcimName);
  } else if (SameLetters(LastPart(canonical), dcimName)) {
    dcim = NamedPath(path, canonical);
  } else if (FolderNumber(LastPart(canonical)) &&
             SameLetters(LastPart(FolderOf(canonical)), dcimName)) {
    const std::string named = NamedPath(path, canonical);
    result.kind = CardFolder::Kind::Card;
    result.folderPath = Joined(FolderOf(named), LastPart(named));
    return result;
  } else {
    return result;
  }

  std::string folderName;
  if (!FindDcfFolder(dcim, std::nullopt, &folderName)) {
    result.kind = CardFolder::Kind::Refused;
    result.problem = SystemReason("is a camera's card whose DCIM folder cannot be read", errno);
    return result;
  }
  if (folderName.empty()) {
    result.kind = CardFolder::Kind::Refused;
    result.problem =
        "is a camera's card without a folder of the camera's own in DCIM (such as "
        "DCIM/100CANON): format the card in the camera first, or give /o: a folder that is no "
        "card";
    return result;
  }
  result.kind = CardFolder::Kind::Card;
  result.folderPath = Joined(dcim, folderName);
  return result;
}

bool NextCardOutputs(const std::string& folderPath, CardOutputs* outputs, std::string* problem) {
  *outputs = CardOutputs{};
  const std::string dcim = FolderOf(folderPath);
  std::string folderName = LastPart(folderPath);
  // The full folder the files went on from, and its prefix.
  std::string fullFolderName;
  std::string carriedPrefix;
  for (int attempt = 0; attempt < choosingAttempts; ++attempt) {
    const std::string folder = Joined(dcim, folderName);
    FolderFiles files;
    if (!ReadFolderFiles(folder, &files)) {
      // The next folder, made by another converter and removed again by
      // it: made here.
      if (errno == ENOENT && !fullFolderName.empty()) {
        folderName = fullFolderName;
        continue;
      }
      *problem = folder + ": " + SystemReason("cannot be read", errno);
      return false;
    }
    std::string prefix = files.MostUsedPrefix();
    if (prefix.empty()) prefix = carriedPrefix;
    if (prefix.empty()) prefix = PrefixOfFolderBefore(dcim, folderName);
    if (prefix.empty()) prefix = defaultPrefix;
    int number = 0;
    switch (ClaimNumberAfter(folder, files.highestNumber, &outputs->claim, &number, problem)) {
      case Claiming::Claimed: {
        // A file that came meanwhile under any prefix, put in place by a
        // converter whose claim went before this one was made, may have
        // the number.
        FolderFiles now;
        if (ReadFolderFiles(folder, &now) && now.highestNumber >= number) {
          outputs->claim.Release();
          continue;
        }
        const std::string stem = prefix + Digits(number, 4);
        outputs->moviePath = Joined(folder, stem + ".MOV");
        outputs->thumbnailPath = Joined(folder, stem + ".JPG");
        outputs->shownName = std::string(dcimName) + "/" + folderName + "/" + stem + ".MOV";
        return true;
      }
      case Claiming::Vanished:
        if (fullFolderName.empty()) {
          *problem = folder + ": " + SystemReason("cannot be read", ENOENT);
          return false;
        }
        folderName = fullFolderName;
        continue;
      case Claiming::Failed:
        return false;
      case Claiming::Full:
        break;
    }
    // Full: the next folder takes the files.
    const int folderNumber = *FolderNumber(folderName);
    if (folderNumber == highestFolderNumber) {
      *problem = folder +
                 ": is full, and no folder of the camera's own can follow it: copy the card's "
                 "files elsewhere and format the card in the camera";
      return false;
    }
    fullFolderName = folderName;
    carriedPrefix = prefix;
    std::string nextName;
    if (!FindDcfFolder(dcim, folderNumber + 1, &nextName)) {
      *problem = dcim + ": " + SystemReason("cannot be read", errno);
      return false;
    }
    if (nextName.empty()) {
      nextName = Digits(folderNumber + 1, 3) + folderName.substr(3);
      const std::string made = Joined(dcim, nextName);
      if (mkdir(made.c_str(), 0777) == 0) {
        outputs->madeFolder = made;
      } else if (errno != EEXIST) {
        *problem = made + ": " + SystemReason("cannot be made for the files after 9999", errno);
        return false;
      }
      // Made just now by another converter: it takes the files all the same.
    }
    folderName = nextName;
  }
  *problem = dcim +
             ": its folders kept changing while the next name was chosen: convert the "
             "input again";
  return false;
}

}  // namespace tallowick
