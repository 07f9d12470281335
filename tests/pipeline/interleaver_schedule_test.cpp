// Pictures with start times and sound, each pushed from its own thread, into
// a real movie: which picture every frame came from and which sound every
// chunk holds, read back from the finished file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "movie_readback.h"
#include "pipeline_rig.h"
#include "support/case_names.h"

namespace tallowick {
namespace {

using testing::PipelineRig;
using testing::TimedPicture;

constexpr int black = -1;

struct ScheduleCase {
  const char* name;
  int32_t fps;
  std::vector<int64_t> startTimes;
  std::vector<int> expectedPictures;  // per output frame; `black` for a blank frame
  uint32_t soundBytes;
  uint32_t soundBlock;
  int32_t pictureWidth = 32;  // the canvas is 32 x 16
  int32_t pictureHeight = 16;
};

std::vector<int64_t> EveryPicture(int count, int64_t numerator, int64_t denominator) {
  std::vector<int64_t> times;
  for (int64_t k = 0; k < count; ++k) times.push_back(k * numerator / denominator);
  return times;
}

std::vector<int> Repeat(int picture, int times) { return std::vector<int>(times, picture); }

std::vector<int> Join(std::vector<std::vector<int>> parts) {
  std::vector<int> joined;
  for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> range;
  for (int i = first; i <= last; i += step) range.push_back(i);
  return range;
}

std::vector<ScheduleCase> Cases() {
  return {
      {"25 fps into 30",
       30,
       EveryPicture(13, 400000, 1),
       {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 10, 11, 12},
       3500,
       700},
      {"60 fps into 30", 30, EveryPicture(30, 10000000, 60), Range(0, 28, 2), 6000, 9000, 40, 20},
      {"60 fps into 30 one unit early", 30, EveryPicture(30, 166666, 1),
       Join({{0}, Range(3, 29, 2)}), 4000, 4000},
      {"30 fps into 25", 25, EveryPicture(13, 10000000, 30),
       Join({{0, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}, Repeat(black, 14)}), 8000, 1000, 40, 20},
      {"first picture at 2 s",
       30,
       {20000000},
       Join({Repeat(0, 61), Repeat(black, 14)}),
       20000,
       3000},
      {"pictures at 0 and 1.2 s",
       30,
       {0, 12000000},
       Join({{0}, Repeat(1, 36), Repeat(black, 8)}),
       12000,
       500,
       40,
       20},
      {"start times below 0",
       30,
       {-20000000, -1, 0, 333333},
       Join({{2, 3}, Repeat(black, 13)}),
       4000,
       4000},
      {"37 frames completed to 45", 30, EveryPicture(37, 10000000, 30),
       Join({Range(0, 36), Repeat(black, 8)}), 10000, 1300},
      {"no picture at all", 30, {}, {}, 10000, 1000},
  };
}

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class InterleaverScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(InterleaverScheduleTest, FramesComeFromTheirPicturesAndChunksHoldTheirSound) {
  const ScheduleCase& c = GetParam();
  PipelineRig rig(c.fps);
  std::vector<TimedPicture> pictures;
  for (size_t i = 0; i < c.startTimes.size(); ++i)
    pictures.push_back({c.startTimes[i], static_cast<uint8_t>(i + 1)});
  ::testing::internal::CaptureStdout();
  rig.Run(pictures, c.soundBytes, c.soundBlock, c.pictureWidth, c.pictureHeight);
  rig.Finish();
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(rig.writer.WriteFailed());
  if (c.expectedPictures.empty()) {
    // No chunk and no frame: nothing for a reader to look at.
    EXPECT_EQ(rig.writer.frameCount(), 0u);
    EXPECT_EQ(rig.writer.chunkCount(), 0u);
    return;
  }

  const testing::MovieReadback movie = testing::ReadMovieBack(rig.moviePath);
  ASSERT_EQ(movie.error, "");
  std::vector<int> pictureOfFrame;
  for (const auto& picture : movie.pictures) {
    const int grey = testing::StampedGrey(picture);
    pictureOfFrame.push_back(grey <= 0 ? (grey == 0 ? black : -2) : grey - 1);
  }
  EXPECT_EQ(pictureOfFrame, c.expectedPictures);

  // Chunk k holds sound bytes k x chunk to (k + 1) x chunk - 1, silence
  // where the sound had ended.
  const ChunkParameters parameters = ChunkParametersFor(c.fps);
  const size_t chunks = c.expectedPictures.size() / parameters.framesPerChunk;
  std::vector<uint8_t> expectedSound(chunks * parameters.audioChunkBytes, 128);
  for (uint32_t i = 0; i < expectedSound.size() && i < c.soundBytes; ++i)
    expectedSound[i] = testing::SoundByte(i);
  ASSERT_EQ(movie.sound.size(), expectedSound.size());
  for (size_t i = 0; i < expectedSound.size(); ++i)
    ASSERT_EQ(movie.sound[i], expectedSound[i])
        << "sound byte " << i << " of chunk " << i / parameters.audioChunkBytes;
}

INSTANTIATE_TEST_SUITE_P(Sources, InterleaverScheduleTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
