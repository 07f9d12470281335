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
  std::vector<int64_t> durations = {};  // per picture; none given: not known
  // Where the input says its pictures and its sound end, 100-ns units; 0:
  // it does not say.
  int64_t declaredPictureLength = 0;
  int64_t declaredSoundLength = 0;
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

std::vector<int64_t> ThenPictures(std::vector<int64_t> first, const std::vector<int64_t>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

constexpr int64_t hour = int64_t{36000000000};

// At 30 fps, the sound in blocks of 1000 bytes, in a file that says its
// pictures and its sound last half a second.
ScheduleCase DeclaresHalfASecond(const char* name, std::vector<int64_t> startTimes,
                                 std::vector<int> expectedPictures, uint32_t soundBytes,
                                 std::vector<int64_t> durations = {}) {
  return {name,
          30,
          std::move(startTimes),
          std::move(expectedPictures),
          soundBytes,
          1000,
          32,
          16,
          std::move(durations),
          5000000,
          5000000};
}

// Frame n of a movie at 30 fps belongs at n x 333,333.3; a picture's slot is
// the frame nearest its start.
std::vector<ScheduleCase> ScheduleCases() {
  constexpr int64_t ms = 10000;
  return {
      // Slots 0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14: pictures 2 and 7
      // are the nearest ones before frames 3 and 9.
      {"25 fps into 30",
       30,
       EveryPicture(13, 400000, 1),
       {0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 12},
       3500,
       700},
      // Pictures 3 and 4 (100 and 133 ms) share frame 3 at 120 ms, as do
      // pictures 9 and 10 frame 8 at 320 ms: the nearer one of each pair.
      {"30 fps into 25", 25, EveryPicture(13, 10000000, 30),
       Join({{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12}, Repeat(black, 14)}), 8000, 1000, 40, 20},
      // Every odd picture lies half a frame from two frames: the even one
      // at the frame's very time wins. The sound goes on for a quarter of a
      // second after the pictures: the last one is held through a further
      // chunk.
      {"60 fps into 30", 30, EveryPicture(30, 10000000, 60),
       Join({Range(0, 28, 2), Repeat(28, 15)}), 6000, 9000, 40, 20},
      {"60 fps into 30 one unit early", 30, EveryPicture(30, 166666, 1), Range(0, 28, 2), 4000,
       4000},
      // Each picture lasts 100 ms, three frames, the last one to its end.
      {"10 fps into 30",
       30,
       EveryPicture(5, 1000000, 1),
       {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4},
       4000,
       1000,
       32,
       16,
       {1000000, 1000000, 1000000, 1000000, 1000000}},
      // The frames before the first picture's slot show the first picture.
      {"first picture at 2 s",
       30,
       {20000000, 20333333},
       Join({Repeat(0, 61), {1}, Repeat(black, 13)}),
       20000,
       3000},
      // A still second, then a change that lasts one frame: each picture
      // from its own frame on, until the next one's.
      {"sparse pictures",
       30,
       {0, 10000000, 10333333, 20000000},
       Join({Repeat(0, 30), {1}, Repeat(2, 29), {3}, Repeat(black, 14)}),
       8000,
       2000},
      {"last picture held to its end",
       30,
       {0, 333333},
       Join({{0}, Repeat(1, 30), Repeat(black, 14)}),
       12000,
       4000,
       32,
       16,
       {333333, 10000000}},
      // Time stamps to the millisecond: 0, 33, 67, 100, 133 ... ms.
      {"millisecond-rounded 30 fps",
       30,
       {0, 33 * ms, 67 * ms, 100 * ms, 133 * ms, 167 * ms, 200 * ms, 233 * ms, 267 * ms, 300 * ms,
        333 * ms, 367 * ms, 400 * ms, 433 * ms, 467 * ms},
       Range(0, 14),
       4000,
       1000},
      // Picture 1 repeats picture 0's stamp and picture 3 goes back to an
      // earlier slot: both dropped. Picture 5 goes back too, but within
      // picture 4's slot and nearer its frame: it takes its place; picture 6
      // goes back within that slot farther from the frame: dropped.
      {"backwards and repeated stamps",
       30,
       {0, 0, 333333, 100000, 700000, 666666, 500000, 1000000},
       Join({{0, 2, 5, 7}, Repeat(black, 11)}),
       4000,
       4000},
      // Pictures 1 and 2 lie as near frame 2 (666,666), 33,334 after it and
      // 33,334 before it; picture 2 comes second though it starts earlier:
      // the first one keeps the frame.
      {"a picture as near on the other side of the held one's frame, earlier",
       30,
       {0, 700000, 633332},
       Join({{0, 0, 1}, Repeat(black, 12)}),
       4000,
       4000},
      {"pictures at 0 and 1.2 s",
       30,
       {0, 12000000},
       Join({Repeat(0, 36), {1}, Repeat(black, 8)}),
       12000,
       500,
       40,
       20},
      // Picture 1, one unit before frame 0, has that frame's slot, where
      // picture 2 at the frame's very time takes its place; pictures 0 and
      // 3 belong before the movie's first frame.
      {"start times below 0",
       30,
       {-20000000, -1, 0, -333333, 333333},
       Join({{2, 4}, Repeat(black, 13)}),
       4000,
       4000},
      {"37 frames completed to 45", 30, EveryPicture(37, 10000000, 30),
       Join({Range(0, 36), Repeat(black, 8)}), 10000, 1300},
      {"no picture at all", 30, {}, {}, 10000, 1000},
      // A second of sound after a third of a second of pictures: the last
      // picture fills its chunk and two more, as long as the sound lasts.
      {"sound outlasts the pictures", 30, EveryPicture(10, 10000000, 30),
       Join({Range(0, 9), Repeat(9, 35)}), 12000, 1000},
      // Up to 40 ms of sound into a further chunk ends with the pictures.
      {"sound 40 ms past the pictures' last chunk", 30, EveryPicture(15, 10000000, 30),
       Range(0, 14), 4320, 1000},
      {"sound 41 ms past the pictures' last chunk", 30, EveryPicture(15, 10000000, 30),
       Join({Range(0, 14), Repeat(14, 15)}), 4328, 1000},
      // A file that says it lasts half a second holds more: pictures and
      // sound that go on in small steps past that are what it holds, and
      // the movie lasts as long as they do.
      DeclaresHalfASecond("sound that goes on past the declared length",
                          EveryPicture(15, 10000000, 30), Join({Range(0, 14), Repeat(14, 60)}),
                          20000),
      DeclaresHalfASecond("pictures that go on past the declared length",
                          EveryPicture(45, 10000000, 30), Range(0, 44), 12000),
      // Beyond it, a picture stamped an hour ahead of the one before has
      // jumped: it is dropped, and nothing is stretched.
      DeclaresHalfASecond("a picture beyond the declared length",
                          ThenPictures(EveryPicture(15, 10000000, 30), {hour}), Range(0, 14), 4000),
      // Pictures 15 to 19 jumped an hour ahead: each is measured from where
      // the pictures were due when the jump came, picture 14's time, so all
      // five are dropped, and picture 20, back in line, is kept.
      DeclaresHalfASecond(
          "a run of pictures an hour ahead beyond the declared length",
          [] {
            std::vector<int64_t> times = EveryPicture(45, 10000000, 30);
            for (size_t k = 15; k < 20; ++k) times[k] += hour;
            return times;
          }(),
          Join({Range(0, 14), Repeat(14, 5), Range(20, 44)}), 12000),
      // A jump is a step of more than ten seconds from where the pictures
      // were due, picture 14's start (466.6666 ms): one of exactly ten
      // seconds is kept, and its picture shows from its own slot, 314, on.
      DeclaresHalfASecond("a step of ten seconds beyond the declared length",
                          ThenPictures(EveryPicture(15, 10000000, 30), {4666666 + 100000000}),
                          Join({Range(0, 14), Repeat(14, 299), {15}}), 12000),
      DeclaresHalfASecond("a step of just over ten seconds beyond the declared length",
                          ThenPictures(EveryPicture(15, 10000000, 30), {4666666 + 100000001}),
                          Join({Range(0, 14), Repeat(14, 30)}), 12000),
      // A last picture whose duration would end it an hour beyond the
      // declared length has no end: it makes its own slot's frame.
      DeclaresHalfASecond("a last picture lasting an hour beyond the declared length",
                          EveryPicture(15, 10000000, 30), Range(0, 14), 4000,
                          ThenPictures(std::vector<int64_t>(14, 333333), {hour})),
      // Where only the pictures' end is declared, the sound goes on.
      {"sound whose end is not declared",
       30,
       EveryPicture(15, 10000000, 30),
       Join({Range(0, 14), Repeat(14, 60)}),
       20000,
       1000,
       32,
       16,
       {},
       5000000,
       0},
  };
}

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class InterleaverScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(InterleaverScheduleTest, FramesComeFromTheirPicturesAndChunksHoldTheirSound) {
  const ScheduleCase& c = GetParam();
  PipelineRig rig(c.fps);
  rig.interleaver.BoundTimeStamps(c.declaredPictureLength, c.declaredSoundLength);
  std::vector<TimedPicture> pictures;
  for (size_t i = 0; i < c.startTimes.size(); ++i) {
    pictures.push_back({c.startTimes[i], static_cast<uint8_t>(i + 1),
                        i < c.durations.size() ? c.durations[i] : 0});
  }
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
  // A picture is encoded once, however many frames it makes, and not at all
  // when it makes none; each blank frame is encoded.
  uint32_t encodings = 0;
  for (size_t i = 0; i < c.expectedPictures.size(); ++i) {
    const int picture = c.expectedPictures[i];
    if (picture == black || i == 0 || picture != c.expectedPictures[i - 1]) ++encodings;
  }
  EXPECT_EQ(rig.encoder.calls(), encodings);

  // Chunk k holds sound bytes k x chunk to (k + 1) x chunk - 1, silence
  // where the sound had ended; nothing beyond what the movie holds.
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

INSTANTIATE_TEST_SUITE_P(Sources, InterleaverScheduleTest, ::testing::ValuesIn(ScheduleCases()),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
