// Pictures whose start times repeat, go backwards, lie below zero or jump far
// ahead: frames are made by the scheduling rule, the run ends in bounded
// time, and the movie is whole; a jump beyond what the tables hold ends the
// movie at its capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "jpeg_movie_rig.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/case_names.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::blackFrame;
using testing::FrameRun;

constexpr char movieFull[] = "The movie is full; the rest of the input is left out.\n";
constexpr char leftOutCause[] =
    "left out as damaged (time stamps far beyond the length the file declares): ";
constexpr int64_t second = 10000000;
constexpr int64_t hour = 3600 * second;
// At 30 fps: 262,144 / 15 chunks of 15 frames.
constexpr uint32_t capacityAt30 = 262140;

// Runs of this many frames are left out under ThreadSanitizer: it makes the
// JPEG library's allocations for every picture slow, and their threads meet
// as in the short runs.
constexpr uint64_t longRunFrames = 100000;

bool SkippedAsLong(uint64_t frames) {
  return testing::BuiltWithThreadSanitizer() && frames >= longRunFrames;
}

size_t TimesFound(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ScheduleCase {
  const char* name;
  std::vector<int64_t> startTimes;
  std::vector<FrameRun> expected;  // at 30 fps, frame n at n x 10,000,000 / 30
  bool fillsTheMovie;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

std::vector<ScheduleCase> ScheduleCases() {
  const int64_t farthest = std::numeric_limits<int64_t>::max();
  const int64_t earliest = std::numeric_limits<int64_t>::min();
  // The sound lasts 1.5 s, 45 frames: the last picture is held through it.
  return {
      {"repeated", {0, 0, 0, 333333, 333333, 666666}, {{0, 1}, {3, 1}, {5, 43}}, false},
      {"backwards",
       {0, 333333, 666666, 100000, 200000, 1000000},
       {{0, 1}, {1, 1}, {2, 1}, {5, 42}},
       false},
      {"negative", {-5 * second, earliest, 0, -333333, 333333}, {{2, 1}, {4, 44}}, false},
      // Frame 108,000 belongs at exactly one hour; picture 1 is shown until
      // then.
      {"hour ahead",
       {0, 333333, hour, hour + 333333},
       {{0, 1}, {1, 107999}, {2, 1}, {3, 1}, {blackFrame, 13}},
       false},
      // Picture 0 fills the movie before picture 1's slot.
      {"beyond capacity", {0, 3 * hour, farthest, 3 * hour + 333333}, {{0, capacityAt30}}, true},
  };
}

class StrangeStartTimesTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(StrangeStartTimesTest, FramesFollowTheRuleInAWholeMovie) {
  const ScheduleCase& c = GetParam();
  uint64_t frames = 0;
  for (const FrameRun& run : c.expected) frames += run.second;
  if (SkippedAsLong(frames)) GTEST_SKIP() << "too long under ThreadSanitizer";
  testing::JpegMovieRig rig(30);
  ASSERT_TRUE(rig.ready());
  const uint32_t soundBytes = 3 * 4000;
  ::testing::internal::CaptureStdout();
  rig.Run(c.startTimes, soundBytes, std::chrono::seconds(60 * testing::SlowdownFactor()));
  rig.Finish();
  const std::string output = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(rig.writer.WriteFailed());
  EXPECT_EQ(TimesFound(output, movieFull), c.fillsTheMovie ? 1u : 0u);

  const testing::MovieFacts movie = testing::CheckMovie(rig.moviePath, ChunkParametersFor(30));
  ASSERT_EQ(movie.problem, "");
  std::string problem;
  EXPECT_EQ(rig.FramesByPicture(problem), c.expected);
  EXPECT_EQ(problem, "");

  // The sound in order from the first chunk on, silence once it has ended.
  std::vector<uint8_t> expectedSound(movie.soundSamples, 128);
  for (uint32_t i = 0; i < soundBytes && i < expectedSound.size(); ++i)
    expectedSound[i] = testing::SoundByte(i);
  EXPECT_TRUE(rig.Sound() == expectedSound);
}

INSTANTIATE_TEST_SUITE_P(Pictures, StrangeStartTimesTest, ::testing::ValuesIn(ScheduleCases()),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// A Matroska file whose picture time stamps are rewritten after coding; its
// pictures are at 25 a second for two seconds (0, 40, ... 1960 ms) before.
struct FileCase {
  const char* name;
  // setts expressions in milliseconds (N the picture number, PTS its time).
  const char* pictureTimes;
  const char* soundTimes;
  // The picture's time from the start of the file, in milliseconds, as the
  // expression makes it.
  std::function<int64_t(int64_t n)> timeOf;
  // Where the sound ends, in milliseconds.
  int64_t soundEnd = 2000;
  // The length the file declares, in milliseconds, written over the one
  // the muxer took from the time stamps; 0 leaves that.
  double declaredLength = 0;
  // What the run says on standard error that it left out as damaged, and
  // from when; empty when nothing.
  std::string leftOut = {};
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

std::vector<FileCase> FileCases() {
  return {
      {"repeated", "if(between(N,10,19),400,PTS)", "TS",
       [](int64_t n) { return n >= 10 && n <= 19 ? 400 : 40 * n; }},
      {"backwards", "if(between(N,10,19),PTS-300,PTS)", "TS",
       [](int64_t n) { return n >= 10 && n <= 19 ? 40 * n - 300 : 40 * n; }},
      // The file starts at 2 s; picture 10 lies 2 s before that.
      {"negative", "if(eq(N,10),0,PTS+2000)", "TS+2000",
       [](int64_t n) { return n == 10 ? -2000 : 40 * n; }},
      {"hour ahead", "if(gte(N,10),PTS+3600000,PTS)", "TS",
       [](int64_t n) { return n >= 10 ? 40 * n + 3600000 : 40 * n; }},
      {"beyond capacity", "if(gte(N,10),PTS+10800000,PTS)", "TS",
       [](int64_t n) { return n >= 10 ? 40 * n + 10800000 : 40 * n; }},
      // The sound after its tenth packet stamped an hour ahead, in a file
      // that says it lasts that long: silence up to there, and the last
      // picture held until the sound's end.
      {"sound hour ahead", "PTS", "if(gte(N,10),TS+3600000,TS)", [](int64_t n) { return 40 * n; },
       3602000},
      // One picture stamped an hour beyond a file that says it lasts two
      // seconds: dropped, nothing stretched, and told, from where the
      // pictures were due (picture 9's end, 400 ms). Of the sound, the
      // muxer keeps the stamps after its tenth packet from going back, so
      // all of it from there (0.23 s) lies an hour ahead, and is dropped.
      {"picture hour beyond its length", "if(eq(N,10),PTS+3600000,PTS)", "TS",
       [](int64_t n) { return 40 * n; }, 2000, 2000, "1 picture from 0:00.40"},
      {"sound hour beyond its length", "PTS", "if(eq(N,10),TS+3600000,TS)",
       [](int64_t n) { return 40 * n; }, 2000, 2000, "1.77 s of sound from 0:00.23"},
      // Beyond what 100-ns units can hold in 64 bits, in a file that does not
      // start at 0.
      {"beyond 64 bits", "if(eq(N,10),4000000000000000000,PTS+5000)", "TS+5000",
       [](int64_t n) { return n == 10 ? std::numeric_limits<int64_t>::max() / 10000 : 40 * n; }},
  };
}

class StrangeTimeStampFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(StrangeTimeStampFileTest, ConvertsToAWholeMovieByTheRule) {
  const FileCase& c = GetParam();
  // Frames 0 up to the one nearest the end of the latest picture, which
  // lasts 40 ms, in whole chunks, or up to the chunks the sound reaches
  // into by more than 40 ms, no more than the tables hold. At 30 fps the
  // frame nearest t ms is floor(t x 0.03 + 0.5); a chunk is 500 ms.
  int64_t latest = -1;
  for (int64_t n = 0; n < 50; ++n) latest = std::max(latest, c.timeOf(n));
  const uint64_t soundChunks = static_cast<uint64_t>((c.soundEnd - 40 + 499) / 500);
  const uint64_t made = std::max<uint64_t>(((latest + 40) * 3 + 50) / 100, soundChunks * 15);
  const bool full = made > capacityAt30;
  const uint64_t frames = full ? capacityAt30 : (made + 14) / 15 * 15;
  if (SkippedAsLong(frames)) GTEST_SKIP() << "too long under ThreadSanitizer";

  testing::TemporaryFolder folder;
  const std::string coded = folder.File("coded.mkv");
  ASSERT_TRUE(testing::MakeMedia(
      testing::Joined(testing::PictureSource("32x24", "25", 2),
                      {testing::SoundSource(2), {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}}),
      coded));
  // Written with the decoding times counting up by one, as the muxer wants
  // them; Matroska keeps only the presentation times.
  const std::string input = folder.File("clip.mkv");
  ASSERT_TRUE(testing::MakeMedia({"-i", coded, "-c", "copy", "-bsf:v",
                                  std::string("setts=pts='") + c.pictureTimes + "':dts='N'",
                                  "-bsf:a", std::string("setts=ts='") + c.soundTimes + "'"},
                                 input));
  if (c.declaredLength > 0) {
    ASSERT_TRUE(testing::DeclareMatroskaLength(input, c.declaredLength));
  }

  const testing::ProcessResult run =
      testing::RunConverter({"/w:32", "/h:24", input}, folder.path(), 120);
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()));

  EXPECT_EQ(TimesFound(run.standardOutput, movieFull), full ? 1u : 0u);
  EXPECT_EQ(
      run.standardError,
      c.leftOut.empty() ? "" : "tallowick: " + input + ": " + leftOutCause + c.leftOut + "\n");
  const testing::MovieFacts movie =
      testing::CheckMovie(folder.File("clip.MOV"), ChunkParametersFor(30));
  EXPECT_EQ(movie.problem, "");
  EXPECT_EQ(movie.frames, frames);
}

INSTANTIATE_TEST_SUITE_P(Files, StrangeTimeStampFileTest, ::testing::ValuesIn(FileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// What ffprobe says of `path`: its length (the format's duration), in
// seconds; -1 when it says none.
double ProbedLength(const std::string& path) {
  const testing::ProcessResult probe = testing::RunProcess(
      {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  char* end = nullptr;
  const double length = std::strtod(probe.standardOutput.c_str(), &end);
  return end == probe.standardOutput.c_str() ? -1 : length;
}

// The picture of every frame of the movie at `path`, as the digest of its
// JPEG stream (a frame repeated is the same stream).
std::vector<std::string> FrameDigests(const std::string& path) {
  const testing::ProcessResult digests =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-c",
                           "copy", "-f", "framemd5", "-"});
  std::vector<std::string> frames;
  size_t at = 0;
  const std::string& text = digests.standardOutput;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] != '#') frames.push_back(line.substr(line.rfind(',') + 1));
    at = end + 1;
  }
  return frames;
}

// Files that hold more than they declare: as long as what they hold, and
// the movie of each is the one of the same file that declares its length
// right.
struct HoldsMoreCase {
  const char* name;
  // ffmpeg arguments that make the file as it should be, at `reference`.
  std::vector<std::string> make;
  const char* extension;
  // Makes the file at `path` declare less than it holds.
  std::function<bool(const std::string& path)> declareLess;
  // The length the file then declares, in seconds, as ffprobe reads it.
  double declared;
  uint32_t frames;  // at 30 fps
};

void PrintTo(const HoldsMoreCase& c, std::ostream* out) { *out << c.name; }

std::vector<HoldsMoreCase> HoldsMoreCases() {
  return {
      // As a Windows-made clip whose header's play duration leaves out its
      // preroll (3.1 s, as FFmpeg's writer has it): the file says 4.3 s of
      // the 7.4 s (its pictures start 46 ms in, and its sound ends 46 ms
      // after them) that it holds, fifteen chunks.
      {"an ASF whose length leaves out its preroll",
       testing::Joined(testing::PictureSource("32x24", "25", 7.3),
                       {testing::SoundSource(7.3), {"-c:v", "wmv2", "-c:a", "wmav2"}}),
       "asf", testing::LeaveOutAsfPreroll, 4.312, 225},
      {"a Matroska file that declares 1 s of its 10",
       testing::Joined(testing::PictureSource("32x24", "25", 10),
                       {testing::SoundSource(10), {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}}),
       "mkv", [](const std::string& path) { return testing::DeclareMatroskaLength(path, 1000); }, 1,
       300},
  };
}

class HoldsMoreThanDeclaredTest : public ::testing::TestWithParam<HoldsMoreCase> {};

TEST_P(HoldsMoreThanDeclaredTest, MovieLastsAsLongAsWhatTheFileHolds) {
  const HoldsMoreCase& c = GetParam();
  testing::TemporaryFolder folder;
  const std::string reference = folder.File(std::string("reference.") + c.extension);
  const std::string clip = folder.File(std::string("clip.") + c.extension);
  ASSERT_TRUE(testing::MakeMedia(c.make, reference));
  testing::WriteFileBytes(clip, testing::ReadFileBytes(reference));
  ASSERT_TRUE(c.declareLess(clip));
  EXPECT_NEAR(ProbedLength(clip), c.declared, 0.001);

  for (const std::string& input : {reference, clip}) {
    const testing::ProcessResult run =
        testing::RunConverter({"/w:32", "/h:24", input}, folder.path(), 120);
    ASSERT_TRUE(testing::EndedWithStatus(run, 0));
    EXPECT_EQ(run.standardError, "");
  }
  const std::string movie = folder.File("clip.MOV");
  const testing::MovieFacts facts = testing::CheckMovie(movie, ChunkParametersFor(30));
  EXPECT_EQ(facts.problem, "");
  EXPECT_EQ(facts.frames, c.frames);
  EXPECT_TRUE(testing::ReadFileBytes(movie) == testing::ReadFileBytes(folder.File("reference.MOV")))
      << "the movies differ";
}

INSTANTIATE_TEST_SUITE_P(Files, HoldsMoreThanDeclaredTest, ::testing::ValuesIn(HoldsMoreCases()),
                         [](const ::testing::TestParamInfo<HoldsMoreCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// Two pictures 40 s apart, and sound all through, in a file that says it
// lasts 41 s: a step that large within the declared length is the file's
// own, and the movie shows the first picture for 40 s and the second for
// the last second.
TEST(SparsePicturesTest, AGapOfFortySecondsWithinTheDeclaredLengthStays) {
  testing::TemporaryFolder folder;
  const std::string coded = folder.File("coded.mkv");
  const std::string clip = folder.File("clip.mkv");
  ASSERT_TRUE(testing::MakeMedia(
      testing::Joined(testing::PictureSource("32x24", "1", 2),
                      {testing::SoundSource(41), {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}}),
      coded));
  ASSERT_TRUE(testing::MakeMedia(
      {"-i", coded, "-c", "copy", "-bsf:v", "setts=pts='if(eq(N,1),40000,PTS)':dts='N'"}, clip));
  EXPECT_NEAR(ProbedLength(clip), 41, 0.01);

  const testing::ProcessResult run =
      testing::RunConverter({"/w:32", "/h:24", clip}, folder.path(), 120);
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  EXPECT_EQ(run.standardError, "");
  const std::string movie = folder.File("clip.MOV");
  const testing::MovieFacts facts = testing::CheckMovie(movie, ChunkParametersFor(30));
  EXPECT_EQ(facts.problem, "");
  EXPECT_EQ(facts.frames, 1230u);
  const std::vector<std::string> frames = FrameDigests(movie);
  ASSERT_EQ(frames.size(), 1230u);
  // Frame 1200 is at 40 s.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[0]), 1200);
  EXPECT_NE(frames[1200], frames[0]);
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frames[1200]), 30);
}

}  // namespace
}  // namespace tallowick
