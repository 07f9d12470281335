// The text of the progress line, from the position, the input's length and
// the time taken.
#include <gtest/gtest.h>

#include "driver/console/progress_line.h"

namespace tallowick {
namespace {

constexpr int64_t kSecond = 10000000;

TEST(ProgressTextTest, PositionLengthPerCentTimeTakenAndLeft) {
  using std::chrono::milliseconds;
  const struct {
    int64_t position;
    int64_t length;
    milliseconds elapsed;
    const char* text;
  } cases[] = {
      {0, 12 * kSecond, milliseconds(0), "0:00 / 0:12 (0%), 0:00 taken"},
      // Too early for an estimate.
      {3 * kSecond, 12 * kSecond, milliseconds(499), "0:03 / 0:12 (25%), 0:00 taken"},
      {3 * kSecond, 12 * kSecond, milliseconds(2000),
       "0:03 / 0:12 (25%), 0:02 taken, about 0:06 left"},
      {25 * kSecond, 180 * kSecond, milliseconds(4000),
       "0:25 / 3:00 (13%), 0:04 taken, about 0:25 left"},
      {3725 * kSecond, 7200 * kSecond, milliseconds(3600 * 1000),
       "1:02:05 / 2:00:00 (51%), 1:00:00 taken, about 55:58 left"},
      // A movie that goes on beyond what the file said.
      {13 * kSecond, 12 * kSecond, milliseconds(3000),
       "0:13 / 0:12 (100%), 0:03 taken, about 0:00 left"},
      // A file that does not tell its length.
      {61 * kSecond, 0, milliseconds(9500), "1:01, 0:09 taken"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressText(c.position, c.length, c.elapsed), c.text);
  }
}

// At any width the text fits, what matters least left out first; the time
// left stays as long as anything fits.
TEST(ProgressTextTest, FitsTheRoomItIsGiven) {
  using std::chrono::milliseconds;
  const struct {
    int64_t length;
    milliseconds elapsed;
    size_t room;
    const char* text;
  } cases[] = {
      {1200 * kSecond, milliseconds(6000), 100, "1:25 / 20:00 (7%), 0:06 taken, about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 46, "1:25 / 20:00 (7%), 0:06 taken, about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 45, "1:25 / 20:00 (7%), about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 39, "1:25 / 20:00 (7%), about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 33, "7%, about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 18, "about 1:19 left"},
      {1200 * kSecond, milliseconds(6000), 14, "1:19 left"},
      {1200 * kSecond, milliseconds(6000), 8, ""},
      {1200 * kSecond, milliseconds(6000), 0, ""},
      // Before there is an estimate.
      {1200 * kSecond, milliseconds(400), 29, "1:25 / 20:00 (7%), 0:00 taken"},
      {1200 * kSecond, milliseconds(400), 28, "1:25 / 20:00 (7%)"},
      {1200 * kSecond, milliseconds(400), 16, "7%"},
      {1200 * kSecond, milliseconds(400), 1, ""},
      // Without the length.
      {0, milliseconds(9500), 16, "1:25, 0:09 taken"},
      {0, milliseconds(9500), 15, "1:25"},
      {0, milliseconds(9500), 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    const std::string text = ProgressText(85 * kSecond, c.length, c.elapsed, c.room);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), c.room);
  }
}

}  // namespace
}  // namespace tallowick
