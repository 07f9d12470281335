// Sound blocks with start times, and pictures, each pushed from its own
// thread into a real movie: where every byte of sound lands in the movie's
// sound track, read back from the finished file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie_readback.h"
#include "pipeline_rig.h"
#include "support/case_names.h"

namespace tallowick {
namespace {

using testing::PipelineRig;
using testing::TimedPicture;
using testing::TimedSound;

// One byte of sound is 1250 units of 100 ns; 320 bytes are 40 ms.
constexpr int64_t byteTime = 1250;
// 45 frames at 30 fps: three chunks of 4000 bytes of sound.
constexpr uint32_t movieSoundBytes = 12000;

// A run of the movie's sound track: bytes [from, to) of the test sound, or
// `count` bytes of silence.
struct Part {
  bool silence;
  uint32_t from;
  uint32_t to;
};
Part Sound(uint32_t from, uint32_t to) { return {false, from, to}; }
Part Silence(uint32_t count) { return {true, 0, count}; }

// Blocks of 1000 bytes of the test sound, from byte `from` to `to`, block i
// starting at `firstAt` (in bytes of the movie's time line) plus i x 1000
// plus `shift(i)`.
std::vector<TimedSound> Blocks(uint32_t from, uint32_t to, int64_t firstAt,
                               int64_t (*shift)(int) = nullptr) {
  std::vector<TimedSound> blocks;
  for (uint32_t at = from, i = 0; at < to; at += 1000, ++i) {
    const int64_t start = firstAt + (at - from) + (shift != nullptr ? shift(i) : 0);
    blocks.push_back({start * byteTime, at, std::min(at + 1000, to)});
  }
  return blocks;
}

std::vector<TimedSound> ThenSound(std::vector<TimedSound> first,
                                  const std::vector<TimedSound>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

struct LayoutCase {
  const char* name;
  std::vector<TimedSound> blocks;
  std::vector<Part> expected;  // the whole sound track of the movie
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

std::vector<LayoutCase> LayoutCases() {
  return {
      {"starts on time", Blocks(0, 12000, 0), {Sound(0, 12000)}},
      {"starts half a second late", Blocks(0, 8000, 4000), {Silence(4000), Sound(0, 8000)}},
      // The first 2000 bytes belong before the movie's first frame.
      {"starts a quarter second early",
       Blocks(0, 12000, -2000),
       {Sound(2000, 12000), Silence(2000)}},
      {"a hole of half a second",
       ThenSound(Blocks(0, 4000, 0), Blocks(4000, 8000, 8000)),
       {Sound(0, 4000), Silence(4000), Sound(4000, 8000)}},
      // The sound after byte 4000 is stamped a quarter second too early:
      // what would fall on the sound laid already is left out.
      {"an overlap of a quarter second",
       ThenSound(Blocks(0, 4000, 0), Blocks(4000, 12000, 2000)),
       {Sound(0, 4000), Sound(6000, 12000), Silence(2000)}},
      // Up to 40 ms either way, the blocks follow one another as they come.
      {"jitter within 40 ms",
       Blocks(0, 12000, 0,
              [](int i) -> int64_t {
                const int64_t wobble[] = {0, 300, -300, 320, -320, 150, -150, 319, -319, 0};
                return wobble[i % 10];
              }),
       {Sound(0, 12000)}},
      // 41 ms late: silence first.
      {"late by just over 40 ms",
       ThenSound(Blocks(0, 4000, 0), Blocks(4000, 8000, 4328)),
       {Sound(0, 4000), Silence(328), Sound(4000, 8000), Silence(3672)}},
      // Blocks without a time stamp follow the one before by byte count.
      {"no time stamps after the first block",
       ThenSound(
           Blocks(0, 1000, 2000),
           {{NoTimeStamp, 1000, 5000}, {NoTimeStamp, 5000, 6500}, {NoTimeStamp, 6500, 10000}}),
       {Silence(2000), Sound(0, 10000)}},
      // A stamp three hours beyond a file that says it lasts 1.5 s is
      // damaged: that block is dropped, the others go where they belong.
      {"a time stamp hours ahead",
       ThenSound(ThenSound(Blocks(0, 4000, 0), Blocks(4000, 5000, 3 * 3600 * 8000)),
                 Blocks(5000, 12000, 5000)),
       {Sound(0, 4000), Silence(1000), Sound(5000, 12000)}},
      // Three blocks in a row stamped hours ahead: each is measured from
      // where the laid sound had reached when the jump came, so all three
      // are dropped, and the block back in line goes to its time.
      {"a run of time stamps hours ahead",
       ThenSound(ThenSound(Blocks(0, 4000, 0), Blocks(4000, 7000, 3 * 3600 * 8000)),
                 Blocks(7000, 12000, 7000)),
       {Sound(0, 4000), Silence(3000), Sound(7000, 12000)}},
      // A block that lands just over ten seconds beyond where the sound
      // has reached, and beyond the declared length, has jumped.
      {"a block just over ten seconds ahead",
       ThenSound(ThenSound(Blocks(0, 4000, 0), Blocks(4000, 5000, 4000 + 80001)),
                 Blocks(5000, 12000, 5000)),
       {Sound(0, 4000), Silence(1000), Sound(5000, 12000)}},
      // The first block goes exactly to its time, however near the start.
      {"first block 30 ms late", Blocks(0, 11760, 240), {Silence(240), Sound(0, 11760)}},
      {"first block 1 ms early", Blocks(0, 12008, -8), {Sound(8, 12008)}},
  };
}

class SoundLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SoundLayoutTest, EachBlockLandsWhereItsTimeSays) {
  const LayoutCase& c = GetParam();
  PipelineRig rig(30);
  // The file says it lasts as long as the pictures.
  rig.interleaver.BoundTimeStamps(15000000, 15000000);
  std::vector<TimedPicture> pictures;
  for (int k = 0; k < 45; ++k)
    pictures.push_back({int64_t{k} * 10000000 / 30, static_cast<uint8_t>(k + 1)});
  ::testing::internal::CaptureStdout();
  rig.Run(pictures, c.blocks, 32, 16);
  rig.Finish();
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(rig.writer.WriteFailed());

  std::vector<uint8_t> expected;
  for (const Part& part : c.expected) {
    for (uint32_t i = part.from; i < part.to; ++i)
      expected.push_back(part.silence ? 128 : testing::SoundByte(i));
  }
  ASSERT_EQ(expected.size(), movieSoundBytes);
  const testing::MovieReadback movie = testing::ReadMovieBack(rig.moviePath);
  ASSERT_EQ(movie.error, "");
  ASSERT_EQ(movie.sound.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(movie.sound[i], expected[i]) << "sound byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, SoundLayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
