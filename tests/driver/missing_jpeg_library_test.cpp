// A machine without the JPEG library: the arguments are still checked first,
// and a conversion ends with the library's message before any file is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "driver/console/console_texts.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "usage_text.h"

namespace tallowick {
namespace {

using testing::ProcessResult;
using testing::RunProcess;
using testing::TemporaryFolder;

TEST(MissingJpegLibraryTest, UsageComesFirstThenTheLibraryMessage) {
  TemporaryFolder folder;
  testing::WriteFileBytes(folder.File("clip.avi"), {1, 2, 3});

  ProcessResult usage =
      RunProcess({TALLOWICK_WITHOUT_JPEG_BINARY, "/w:0", "clip.avi"}, folder.path(), 30);
  EXPECT_TRUE(testing::EndedWithStatus(usage, 2));
  EXPECT_EQ(usage.standardOutput, testing::ExpectedUsageText());

  ProcessResult run = RunProcess({TALLOWICK_WITHOUT_JPEG_BINARY, "/w:321", "clip.avi", "other.avi"},
                                 folder.path(), 30);
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput,
            std::string("Invalid /w value will be set to 328.\n") + texts::jpegLibraryNotFound);
  // The dynamic loader's own words follow on standard error, once, however
  // many inputs there were.
  EXPECT_EQ(run.standardError.rfind("tallowick: libjpeg-not-installed.so.62: ", 0), 0u)
      << run.standardError;
  EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
      << run.standardError;
  EXPECT_FALSE(testing::FileExists(folder.File("clip.MOV")));
  EXPECT_FALSE(testing::FileExists(folder.File("clip.JPG")));
}

}  // namespace
}  // namespace tallowick
