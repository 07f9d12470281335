// Reads the atom tree of a QuickTime file in tests: every atom's type, place
// and size, containers opened, and every size checked against what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::testing {

struct QuickTimeAtom {
  std::string type;
  uint64_t offset = 0;  // of its first byte in the file
  uint64_t size = 0;    // the whole atom, its head included
  std::vector<QuickTimeAtom> children;

  // The `index`th child of type `type`; null when there is none.
  const QuickTimeAtom* Child(const std::string& childType, size_t index = 0) const;
  // Follows child types separated by '/', e.g. "mdia/minf/stbl".
  const QuickTimeAtom* Find(const std::string& path) const;
};

struct QuickTimeWalk {
  std::vector<QuickTimeAtom> atoms;  // the top level, in file order
  std::string error;                 // empty when the file is well formed
};

// Walks `bytes` from offset 0 to its end. Containers (moov, trak, mdia, minf,
// stbl, dinf) must be filled exactly by their children; dref and stsd by
// their entry count and entries. The top level must end exactly at the end
// of the file.
QuickTimeWalk WalkQuickTime(const std::vector<uint8_t>& bytes);

}  // namespace tallowick::testing
