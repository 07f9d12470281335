// The interleaver's console lines, its thumbnail, and how it ends a run early
// when the movie is full or a write has failed.
#include "pipeline/interleaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/console/console_texts.h"
#include "pipeline_rig.h"
#include "support/file_contents.h"

namespace tallowick {
namespace {

using testing::PipelineRig;
using testing::TimedPicture;

// `count` pictures at 30 fps, one frame each, picture i in grey i + 1.
std::vector<TimedPicture> OnePerFrame(int count) {
  std::vector<TimedPicture> pictures;
  for (int k = 0; k < count; ++k)
    pictures.push_back({int64_t{k} * 10000000 / 30, static_cast<uint8_t>(k + 1)});
  return pictures;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ThumbnailCase {
  uint32_t thumbnailTime;
  ThumbnailOutcome outcome;
  int expectedPicture;
  const char* expectedOutput;
};

TEST(InterleaverTest, ThumbnailIsTheFirstFrameAtItsTimeAndIsTriedOnce) {
  const ThumbnailCase cases[] = {
      {0, ThumbnailOutcome::saved, 0, "Current position: 0:00\nThumbnail saved at 0:00 1 frame.\n"},
      {1000, ThumbnailOutcome::saved, 30,
       "Current position: 0:00\nThumbnail saved at 0:01 1 frame.\n"},
      {1500, ThumbnailOutcome::saved, 45,
       "Current position: 0:00\nThumbnail saved at 0:01 16 frame.\n"},
      {1001, ThumbnailOutcome::saved, 31,
       "Current position: 0:00\nThumbnail saved at 0:01 2 frame.\n"},
      {1000, ThumbnailOutcome::leftOut, 30, "Current position: 0:00\n"},
  };
  for (const ThumbnailCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.thumbnailTime) +
                 (c.outcome == ThumbnailOutcome::saved ? "" : ", left out"));
    PipelineRig rig(30, 32, 16, c.thumbnailTime);
    rig.thumbnailOutcome = c.outcome;
    ::testing::internal::CaptureStdout();
    rig.Run(OnePerFrame(50), 0, 1, 32, 16);
    rig.Finish();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expectedOutput);
    EXPECT_EQ(rig.thumbnailGreys, std::vector<int>{c.expectedPicture + 1});
  }
}

TEST(InterleaverTest, ProgressLineEveryThreeHundredFrames) {
  PipelineRig rig(30);
  ::testing::internal::CaptureStdout();
  // The first picture makes frames 0 to 1799, the second one, a minute in,
  // frame 1800.
  rig.Run({{0, 1}, {600000000, 2}}, 0, 1, 32, 16);
  rig.Finish();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Current position: 0:00\n"
            "Current position: 0:10\n"
            "Current position: 0:20\n"
            "Current position: 0:30\n"
            "Current position: 0:40\n"
            "Current position: 0:50\n"
            "Current position: 1:00\n");
  EXPECT_EQ(rig.writer.frameCount(), 1815u);
  EXPECT_TRUE(rig.thumbnailGreys.empty());
}

// At 262,146 fps a chunk is 131,073 frames and the tables hold one chunk.
TEST(InterleaverTest, FullMovieTakesNoMoreFramesAndReleasesTheSound) {
  PipelineRig rig(262146);
  ::testing::internal::CaptureStdout();
  rig.Run({{0, 1}, {10000000, 2}, {20000000, 3}}, 24000, 1000, 32, 16, true);
  rig.Finish();
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Occurrences(output, texts::movieFull), 1u);
  EXPECT_EQ(rig.writer.frameCount(), 131073u);
  EXPECT_EQ(rig.writer.chunkCount(), 1u);
  EXPECT_FALSE(rig.writer.WriteFailed());
  // The first picture fills the movie before the second one's slot; it is
  // encoded once, its further frames repeating the first.
  EXPECT_EQ(rig.encoder.calls(), 1u);
}

TEST(InterleaverTest, FailedWriteEndsTheFramesAndReleasesTheSound) {
  PipelineRig rig(30);
  rig.encoder.failFrom = 20;
  ::testing::internal::CaptureStdout();
  rig.Run(OnePerFrame(60), 40000, 1000, 32, 16, true);
  const uint32_t callsDuringRun = rig.encoder.calls();
  rig.Finish();
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(rig.writer.WriteFailed());
  EXPECT_EQ(rig.writer.frameCount(), 20u);
  EXPECT_EQ(callsDuringRun, 21u);
  EXPECT_EQ(rig.encoder.calls(), callsDuringRun);
  EXPECT_EQ(Occurrences(output, "The movie is full"), 0u);
}

// A thumbnail that fails fails the run: taken at a frame, it stops the
// frames there, before that frame, and releases the sound; taken from the
// black canvas at the end, it leaves the last chunk open and the movie
// without its header. One that is left out changes nothing else.
TEST(InterleaverTest, FailedThumbnailEndsTheFramesAndLeavesTheMovieUnfinished) {
  const struct {
    const char* what;
    uint32_t thumbnailTime;
    ThumbnailOutcome outcome;
    uint32_t framesDuringRun;
    uint32_t framesAtTheEnd;
    bool header;
  } cases[] = {
      {"at a frame, failed", 1000, ThumbnailOutcome::failed, 30, 30, true},
      {"at a frame, left out", 1000, ThumbnailOutcome::leftOut, 60, 60, true},
      {"black, failed", 100000, ThumbnailOutcome::failed, 20, 20, false},
      {"black, saved", 100000, ThumbnailOutcome::saved, 20, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipelineRig rig(30, 32, 16, c.thumbnailTime);
    rig.thumbnailOutcome = c.outcome;
    ::testing::internal::CaptureStdout();
    // Failed at a frame: the sound goes on after the pictures, and must not
    // wait for them once they stop.
    const bool stops = c.outcome == ThumbnailOutcome::failed && c.thumbnailTime == 1000;
    rig.Run(OnePerFrame(c.thumbnailTime == 1000 ? 60 : 20), stops ? 40000 : 0, 1000, 32, 16, stops);
    EXPECT_EQ(rig.writer.frameCount(), c.framesDuringRun);
    if (c.outcome == ThumbnailOutcome::failed) {
      EXPECT_EQ(rig.encoder.calls(), c.framesDuringRun);
    }
    rig.Finish();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(output, "Thumbnail saved"),
              c.outcome == ThumbnailOutcome::saved ? 1u : 0u);
    EXPECT_EQ(rig.thumbnailGreys.size(), 1u);
    EXPECT_EQ(rig.writer.frameCount(), c.framesAtTheEnd);
    const std::vector<uint8_t> movie = testing::ReadFileBytes(rig.moviePath);
    const std::string moov = "moov";
    EXPECT_EQ(std::search(movie.begin(), movie.end(), moov.begin(), moov.end()) != movie.end(),
              c.header);
  }
}

// Keeps what the interleaver tells of damaged content, and nothing else.
class DamagedContentRecorder : public InterleaverEvents {
 public:
  void PositionReached(uint32_t, uint32_t) override {}
  void ThumbnailSavedAt(uint32_t, uint32_t) override {}
  void BlackThumbnailSaved() override {}
  void MovieFull() override {}
  void DamagedContentLeftOut(const DamagedContent& content) override { told.push_back(content); }

  std::vector<DamagedContent> told;
};

TEST(InterleaverTest, DamagedContentIsToldOnceWithHowMuchAndFromWhen) {
  constexpr int64_t hour = int64_t{36000000000};
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    // The file says it lasts half a second. Pictures 15 to 19 jumped an
    // hour ahead, and sound bytes 4000 to 5999 three hours.
    std::vector<TimedPicture> pictures = OnePerFrame(45);
    for (size_t k = 15; k < 20 && damaged; ++k) pictures[k].startTime += hour;
    const std::vector<testing::TimedSound> sound = {
        {0, 0, 4000}, {damaged ? 3 * hour : 5000000, 4000, 6000}, {7500000, 6000, 12000}};
    PipelineRig rig(30);
    rig.interleaver.BoundTimeStamps(5000000, 5000000);
    DamagedContentRecorder recorder;
    rig.interleaver.ReportEventsTo(recorder);
    rig.Run(pictures, sound, 32, 16);
    rig.Finish();
    if (!damaged) {
      EXPECT_TRUE(recorder.told.empty());
      continue;
    }
    ASSERT_EQ(recorder.told.size(), 1u);
    const DamagedContent& told = recorder.told[0];
    // From picture 14's start (14 x 10,000,000 / 30), where the pictures
    // were due, and from byte 4000 of the sound, half a second.
    EXPECT_EQ(told.pictures, 5u);
    EXPECT_EQ(told.picturesFrom, 4666666);
    EXPECT_EQ(told.soundBytes, 2000u);
    EXPECT_EQ(told.soundFrom, 5000000);
  }
}

// What a run leaves: the movie, the lines printed, the thumbnail taken.
struct RunResult {
  std::vector<uint8_t> movie;
  std::string output;
  std::vector<int> thumbnailGreys;
  uint32_t frames = 0;
  bool failed = false;
};

struct AheadCase {
  const char* name;
  int32_t fps;
  std::vector<TimedPicture> pictures;
  uint32_t soundBytes;
  uint32_t thumbnailTime = testing::noThumbnail;
  int failGrey = -1;  // the grey whose pictures cannot be encoded
  bool adjustSize = true;
};

RunResult RunOf(const AheadCase& c, bool encodeAhead) {
  PipelineRig rig(c.fps, 32, 16, c.thumbnailTime);
  EXPECT_TRUE(rig.scaler.CreateCanvas(32, 16, true, c.adjustSize));
  rig.encoder.failGrey = c.failGrey;
  rig.encoders.failGrey = c.failGrey;
  if (encodeAhead) rig.EncodeAhead(3, 5);
  ::testing::internal::CaptureStdout();
  rig.Run(c.pictures, c.soundBytes, 1000, 32, 16, true);
  rig.Finish();
  RunResult result;
  result.output = ::testing::internal::GetCapturedStdout();
  result.movie = testing::ReadFileBytes(rig.moviePath);
  result.thumbnailGreys = rig.thumbnailGreys;
  result.frames = rig.writer.frameCount();
  result.failed = rig.writer.WriteFailed();
  return result;
}

// Frames encoded on several threads ahead of the movie writer make the very
// movie, thumbnail and lines of frames encoded one by one as they are made.
TEST(InterleaverTest, EncodingAheadChangesNeitherTheMovieNorTheLinesNorTheThumbnail) {
  // 25 pictures a second, every fifth one repeated at 30 fps: passed
  // through, stretched, and of two sizes centred, one covering the canvas
  // and one that shows the canvas around it, whose bottom left corner the
  // grey stamp takes.
  std::vector<TimedPicture> film, stretched, twoSizes;
  for (int k = 0; k < 100; ++k) {
    const int64_t start = int64_t{k} * 400000;
    const uint8_t grey = static_cast<uint8_t>(k % 200 + 1);
    film.push_back({start, grey});
    stretched.push_back({start, grey, 0, 64, 40});
    twoSizes.push_back({start, grey, 0, k % 3 == 0 ? 16 : 48, k % 3 == 0 ? 8 : 24});
  }
  const AheadCase cases[] = {
      {"25 fps film with its thumbnail", 30, film, 32000, 1500},
      {"a picture that lasts a minute", 30, {{0, 1}, {600000000, 2}}, 8000},
      {"a picture that cannot be encoded", 30, OnePerFrame(60), 40000, 733, 21},
      {"a movie that fills up", 262146, {{0, 1}, {10000000, 2}, {20000000, 3}}, 24000},
      {"stretched pictures", 30, stretched, 32000, 1500},
      {"pictures of two sizes centred", 30, twoSizes, 32000, 700, -1, false},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult inTurn = RunOf(c, false);
    const RunResult ahead = RunOf(c, true);
    EXPECT_EQ(ahead.output, inTurn.output);
    EXPECT_EQ(ahead.thumbnailGreys, inTurn.thumbnailGreys);
    EXPECT_EQ(ahead.frames, inTurn.frames);
    EXPECT_EQ(ahead.failed, inTurn.failed);
    EXPECT_TRUE(ahead.movie == inTurn.movie) << "the movies differ";
    EXPECT_GT(inTurn.frames, 0u);
  }
}

}  // namespace
}  // namespace tallowick
