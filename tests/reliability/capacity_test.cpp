// A run that reaches what the sample tables hold: the movie ends there,
// whole, with the tables exactly full, and the run still succeeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/console_lines.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

// What outlasts the movie: the pictures, or the sound after a short run of
// pictures, whose last one is then held until the movie is full.
struct CapacityCase {
  const char* name;
  std::vector<std::string> makeInput;  // ffmpeg arguments
};

void PrintTo(const CapacityCase& c, std::ostream* out) { *out << c.name; }

class MovieCapacityRunTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(MovieCapacityRunTest, StopsAtTheLastChunkTheTablesHold) {
  // ThreadSanitizer makes the JPEG library's allocations for every picture
  // slow; the threads of this run meet as in any short one.
  if (testing::BuiltWithThreadSanitizer()) GTEST_SKIP() << "too long under ThreadSanitizer";
  testing::TemporaryFolder folder;
  const std::string input = folder.File("long.avi");
  ASSERT_TRUE(testing::MakeMedia(GetParam().makeInput, input));

  const testing::ProcessResult run =
      testing::RunConverter({"/w:8", "/h:8", "/f:120", input}, folder.path(), 120);
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string& output = run.standardOutput;
  const std::string full = texts::movieFull;
  ASSERT_NE(output.find(full), std::string::npos);
  EXPECT_EQ(output.find(full), output.rfind(full));
  EXPECT_TRUE(testing::EndsWith(output, full + testing::DoneAndExiting()))
      << output.substr(output.size() > 200 ? output.size() - 200 : 0);

  // 262,144 / 60 = 4369 chunks of 60 frames, 36 min 24.5 s.
  const ChunkParameters parameters = ChunkParametersFor(120);
  const testing::MovieFacts movie = testing::CheckMovie(folder.File("long.MOV"), parameters);
  EXPECT_EQ(movie.problem, "");
  EXPECT_EQ(movie.chunks, 4369u);
  EXPECT_EQ(movie.frames, 4369u * 60);
  EXPECT_EQ(movie.soundSamples, 4369u * parameters.audioChunkBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MovieCapacityRunTest,
    ::testing::Values(
        // One picture a second for longer than the movie holds.
        CapacityCase{"pictures",
                     {"-f", "lavfi", "-i", "testsrc2=s=8x8:r=1:d=2200", "-c:v", "mjpeg"}},
        // Two seconds of pictures and sound for longer than the movie holds.
        CapacityCase{"sound",
                     {"-f", "lavfi", "-i", "testsrc2=s=8x8:r=1:d=2", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=8000:duration=2200", "-c:v", "mjpeg", "-c:a",
                      "pcm_u8"}}),
    [](const ::testing::TestParamInfo<CapacityCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tallowick
