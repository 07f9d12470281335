// The words on standard error for content left out as damaged.
#include <gtest/gtest.h>

#include <string>

#include "driver/console/console_report.h"

namespace tallowick {
namespace {

constexpr int64_t second = 10000000;
constexpr char cause[] =
    "left out as damaged (time stamps far beyond the length the file declares): ";

TEST(DamagedContentTextTest, SaysHowManyPicturesHowMuchSoundAndFromWhen) {
  const struct {
    DamagedContent content;
    const char* told;
  } cases[] = {
      {{1, 4666666, 0, 0}, "1 picture from 0:00.46"},
      {{5, 61 * second + 5000000, 0, 0}, "5 pictures from 1:01.50"},
      // 2000 bytes are a quarter second; a single byte is still some sound.
      {{0, 0, 2000, 5000000}, "0.25 s of sound from 0:00.50"},
      {{0, 0, 1, 0}, "0.01 s of sound from 0:00.00"},
      {{3, 600 * second, 8000 * 75, 3600 * second},
       "3 pictures from 10:00.00 and 75.00 s of sound from 60:00.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DamagedContentText(c.content), std::string(cause) + c.told);
  }
}

TEST(DamagedContentTextTest, ReportPrintsOneLineNamingTheInput) {
  ConsoleReport report("clips/clip.mkv");
  ::testing::internal::CaptureStderr();
  report.DamagedContentLeftOut({2, 10 * second, 0, 0});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("tallowick: clips/clip.mkv: ") + cause + "2 pictures from 0:10.00\n");
}

}  // namespace
}  // namespace tallowick
