// The converter's memory does not grow with the length of its input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "converter_runs.h"
#include "media_files.h"
#include "peak_memory.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

// Converts a clip of one minute and one of ten with the same switches and compares the peak memory
// of the two runs. Both inputs carry the same encoded streams, so that length is what sets them
// apart.
TEST(MemoryTest, TenMinutesTakeNoMoreThanOne) {
  if (testing::BuiltWithSanitizer())
    GTEST_SKIP() << "a sanitizer's own bookkeeping grows with the work done";
  testing::TemporaryFolder folder;
  // The ten minutes are the one minute ten times over, copied.
  const std::string oneMinute = folder.File("clip1.mp4");
  ASSERT_TRUE(testing::MakeSmallClip(oneMinute, 60));
  // Nine repeats after the first pass make ten passes of 60 seconds, the 600 checked below.
  ASSERT_TRUE(testing::MakeMedia({"-stream_loop", "9", "-i", oneMinute, "-c", "copy"},
                                 folder.File("clip10.mp4")));
  const testing::ProcessResult probe =
      testing::RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                           "csv=p=0", folder.File("clip10.mp4")});
  // atof gives 0 for text that is no number, so a probe that printed nothing fails here too.
  ASSERT_NEAR(std::atof(probe.standardOutput.c_str()), 600, 1) << probe.standardError;
  long peak[2] = {0, 0};
  const int minutes[2] = {1, 10};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(std::to_string(minutes[i]) + " min");
    const std::string input = folder.File("clip" + std::to_string(minutes[i]) + ".mp4");
    const testing::MeasuredRun run = testing::RunMeasuringMemory(
        {testing::ConverterPath(), "/w:64", "/h:48", input}, folder.path(), 300);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.exitStatus, 0);
    peak[i] = run.peakKilobytes;
  }
  // Two peaks of 0 would pass the comparison below without anything having been measured.
  ASSERT_GT(peak[0], 0);
  // A tenth is left for variation between runs: a first peak of 50000 KiB allows 55000 for the
  // second.
  EXPECT_LE(peak[1], peak[0] + peak[0] / 10)
      << "peak resident memory " << peak[0] << " KiB for 1 min, " << peak[1] << " KiB for 10 min";
}

}  // namespace
}  // namespace tallowick
