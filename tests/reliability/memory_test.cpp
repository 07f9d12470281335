// The converter's memory does not grow with the length of its input.
#include <gtest/gtest.h>

#include <string>

#include "converter_runs.h"
#include "media_files.h"
#include "peak_memory.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

TEST(MemoryTest, TenMinutesTakeNoMoreThanOne) {
  if (testing::BuiltWithSanitizer())
    GTEST_SKIP() << "a sanitizer's own bookkeeping grows with the work done";
  testing::TemporaryFolder folder;
  long peak[2] = {0, 0};
  const int minutes[2] = {1, 10};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(std::to_string(minutes[i]) + " min");
    const std::string input = folder.File("clip" + std::to_string(minutes[i]) + ".mp4");
    const double seconds = 60.0 * minutes[i];
    ASSERT_TRUE(testing::MakeSmallClip(input, seconds));
    const testing::MeasuredRun run = testing::RunMeasuringMemory(
        {testing::ConverterPath(), "/w:64", "/h:48", input}, folder.path(), 300);
    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.exitStatus, 0);
    peak[i] = run.peakKilobytes;
  }
  ASSERT_GT(peak[0], 0);
  EXPECT_LE(peak[1], peak[0] + peak[0] / 10)
      << "peak resident memory " << peak[0] << " KiB for 1 min, " << peak[1] << " KiB for 10 min";
}

}  // namespace
}  // namespace tallowick
