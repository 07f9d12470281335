// The test reader of atom trees must refuse what a malformed movie looks
// like, or the structure checks of the movie tests would prove nothing.
#include "support/quicktime_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallowick {
namespace {

using testing::WalkQuickTime;

// Appends an atom head: size and type.
void Head(std::vector<uint8_t>& bytes, uint32_t size, const char* type) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(size >> shift));
  bytes.insert(bytes.end(), type, type + 4);
}

// mdat of 16 bytes, then moov holding a 16-byte mvhd stand-in and a trak
// holding a 12-byte free atom.
std::vector<uint8_t> SmallMovie(uint32_t moovSize, uint32_t trakSize) {
  std::vector<uint8_t> bytes;
  Head(bytes, 16, "mdat");
  bytes.resize(16, 0);
  Head(bytes, moovSize, "moov");
  Head(bytes, 16, "mvhd");
  bytes.resize(bytes.size() + 8, 0);
  Head(bytes, trakSize, "trak");
  Head(bytes, 12, "free");
  bytes.resize(bytes.size() + 4, 0);
  return bytes;
}

TEST(QuickTimeWalkerTest, ReadsAWellFormedTree) {
  const testing::QuickTimeWalk walk = WalkQuickTime(SmallMovie(44, 20));
  ASSERT_EQ(walk.error, "");
  ASSERT_EQ(walk.atoms.size(), 2u);
  EXPECT_EQ(walk.atoms[1].type, "moov");
  EXPECT_EQ(walk.atoms[1].offset, 16u);
  const testing::QuickTimeAtom* free = walk.atoms[1].Find("trak/free");
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->offset, 48u);
}

TEST(QuickTimeWalkerTest, RefusesSizesThatDisagreeWithTheContents) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"moov longer than the file", SmallMovie(48, 20)},
      {"moov shorter than its children", SmallMovie(40, 20)},
      {"trak longer than its child", SmallMovie(44, 24)},
      {"bytes behind the last atom",
       [] {
         std::vector<uint8_t> bytes = SmallMovie(44, 20);
         bytes.push_back(0);
         return bytes;
       }()},
  };
  for (const Case& c : cases) EXPECT_NE(WalkQuickTime(c.bytes).error, "") << c.what;
}

}  // namespace
}  // namespace tallowick
