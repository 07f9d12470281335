// The JPEG library's warnings over a whole run of the converter: each text
// once, however many pictures raise it.
#include <gtest/gtest.h>

#include <string>

#include "converter_runs.h"
#include "media_files.h"
#include "support/console_lines.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LibraryWarningsRunTest, CoarseTablesAreMentionedOnceForTheWholeMovieAndItsThumbnail) {
  testing::TemporaryFolder folder;
  // A moving picture, so that most frames are encoded anew; a thumbnail at
  // the end, after the movie's pictures.
  ASSERT_TRUE(
      testing::MakeMedia(testing::PictureSource("64x48", "25", 2), folder.File("clip.mp4")));
  const testing::ProcessResult run =
      testing::RunConverter({"clip.mp4", "/q:10", "/t:-1", "/w:64", "/h:48"}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  EXPECT_TRUE(
      testing::EndsWith(run.standardOutput, texts::thumbnailSaved + testing::DoneAndExiting()))
      << run.standardOutput;
  EXPECT_FALSE(testing::HasSanitizerReport(run.standardError)) << run.standardError;
  EXPECT_EQ(Occurrences(run.standardError,
                        "Caution: quantization tables are too coarse for baseline JPEG\n"),
            1u)
      << run.standardError;
}

}  // namespace
}  // namespace tallowick
