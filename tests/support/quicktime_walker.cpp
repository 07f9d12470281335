/*
 * Builds the atom tree from a file's bytes. WalkRange reads the heads of neighbouring atoms and
 * calls OpenAtom for each, which calls WalkRange again for the inside of the types it knows; other
 * types stay without children, their contents unchecked. The first error stops the whole walk, and
 * WalkQuickTime then drops the tree and keeps the message.
 */
#include "support/quicktime_walker.h"

#include <set>

namespace tallowick::testing {

namespace {

// Big-endian: 00 00 01 00 gives 256. The caller makes sure that four bytes are there.
uint32_t Load32(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

bool IsContainer(const std::string& type) {
  static const std::set<std::string> containers{"moov", "trak", "mdia", "minf", "stbl", "dinf"};
  return containers.count(type) != 0;
}

// Atoms whose version, flags and entry count are followed by entries that are
// atoms themselves.
bool HasAtomEntries(const std::string& type) { return type == "dref" || type == "stsd"; }

bool WalkRange(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end,
               std::vector<QuickTimeAtom>& atoms, std::string& error);

bool OpenAtom(const std::vector<uint8_t>& bytes, QuickTimeAtom& atom, std::string& error) {
  const uint64_t end = atom.offset + atom.size;
  if (IsContainer(atom.type)) return WalkRange(bytes, atom.offset + 8, end, atom.children, error);
  if (!HasAtomEntries(atom.type)) return true;
  // 8 bytes of head, 4 of version and flags and 4 of count come before the first entry.
  if (atom.size < 16) {
    error = atom.type + " at " + std::to_string(atom.offset) + " has no room for its entry count";
    return false;
  }
  if (!WalkRange(bytes, atom.offset + 16, end, atom.children, error)) return false;
  const uint32_t count = Load32(bytes, atom.offset + 12);
  if (count != atom.children.size()) {
    error = atom.type + " at " + std::to_string(atom.offset) + " counts " + std::to_string(count) +
            " entries but holds " + std::to_string(atom.children.size());
    return false;
  }
  return true;
}

bool WalkRange(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end,
               std::vector<QuickTimeAtom>& atoms, std::string& error) {
  uint64_t offset = begin;
  while (offset < end) {
    // A head is 8 bytes; this check keeps the reads of size and type inside the range.
    if (end - offset < 8) {
      error = std::to_string(end - offset) + " stray bytes at " + std::to_string(offset);
      return false;
    }
    QuickTimeAtom atom;
    atom.offset = offset;
    atom.size = Load32(bytes, offset);
    atom.type.assign(reinterpret_cast<const char*>(&bytes[offset + 4]), 4);
    // A size of 0 would keep the loop in place for ever. The special QuickTime sizes 0 (to the end
    // of the file) and 1 (a 64-bit size follows) are therefore errors here.
    if (atom.size < 8 || atom.size > end - offset) {
      error = "atom '" + atom.type + "' at " + std::to_string(offset) + " has size " +
              std::to_string(atom.size) + " with " + std::to_string(end - offset) +
              " bytes left in its container";
      return false;
    }
    if (!OpenAtom(bytes, atom, error)) return false;
    offset += atom.size;
    atoms.push_back(std::move(atom));
  }
  return true;
}

}  // namespace

const QuickTimeAtom* QuickTimeAtom::Child(const std::string& childType, size_t index) const {
  for (const QuickTimeAtom& child : children) {
    // index counts down only on children of the right type: with trak, udta, trak, index 1 gives
    // the second trak.
    if (child.type == childType && index-- == 0) return &child;
  }
  return nullptr;
}

const QuickTimeAtom* QuickTimeAtom::Find(const std::string& path) const {
  const QuickTimeAtom* atom = this;
  size_t start = 0;
  // For "mdia/minf" start goes 0, 5, 10, and 10 is past the length 9, so the loop ends. Each step
  // takes the first child of its type.
  while (atom != nullptr && start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    atom = atom->Child(path.substr(start, slash - start));
    start = slash + 1;
  }
  return atom;
}

QuickTimeWalk WalkQuickTime(const std::vector<uint8_t>& bytes) {
  QuickTimeWalk walk;
  if (!WalkRange(bytes, 0, bytes.size(), walk.atoms, walk.error)) walk.atoms.clear();
  return walk;
}

}  // namespace tallowick::testing
