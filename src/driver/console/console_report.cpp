/*
 * Turns the interleaver's events into lines for the user. Frame counts become times by
 * whole-number division by the frame rate, and the progress lines go to standard output through
 * the shared texts. Content left out as damaged is first put into words by a function that prints
 * nothing, then written to standard error with the input's path in front.
 */
#include "driver/console/console_report.h"

#include <cinttypes>
#include <cstdio>

#include "common/chunk_parameters.h"
#include "driver/console/console_texts.h"

namespace tallowick {

namespace {

// `time` (100-ns units, not below 0) as minutes, seconds and hundredths.
std::string MovieTime(int64_t time) {
  // 100000 units make one hundredth: 12000000 gives 120, shown as "0:01.20". A time below 0 shows
  // as "0:00.00".
  const int64_t hundredths = time > 0 ? time / 100000 : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%02" PRId64, hundredths / 6000,
                hundredths / 100 % 60, hundredths % 100);
  return text;
}

std::string SoundLength(uint64_t bytes) {
  // One byte counts as one sample. Adding the rate less one rounds up, so a single byte still
  // shows as 0.01 s.
  const uint64_t hundredths = (bytes * 100 + audioSampleRate - 1) / audioSampleRate;
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64 " s", hundredths / 100,
                hundredths % 100);
  return text;
}

}  // namespace

// Unsigned 32-bit arithmetic throughout, as the lines have always been
// counted.
void ConsoleReport::PositionReached(uint32_t frameCount, uint32_t fps) {
  // `fps` must not be 0. Frame 2700 at 30 fps gives 2700 / 1800 = 1 and 90 % 60 = 30, shown as
  // "1:30".
  std::printf(texts::currentPosition, frameCount / (fps * 60), (frameCount / fps) % 60);
  // Flushed so that the progress shows at once even when standard output is a pipe or a file.
  std::fflush(stdout);
}

// Frame 95 at 30 fps is shown as "0:03 6 frame": 95 % 30 is 5, and the count starts from 1.
void ConsoleReport::ThumbnailSavedAt(uint32_t frameCount, uint32_t fps) {
  std::printf(texts::thumbnailSavedAt, frameCount / (fps * 60), (frameCount / fps) % 60,
              frameCount % fps + 1);
  std::fflush(stdout);
}

// Left in the stream's buffer, as the lines after it are.
void ConsoleReport::BlackThumbnailSaved() { std::fputs(texts::thumbnailSaved, stdout); }

void ConsoleReport::MovieFull() {
  std::fputs(texts::movieFull, stdout);
  std::fflush(stdout);
}

void ConsoleReport::DamagedContentLeftOut(const DamagedContent& content) {
  std::fprintf(stderr, "tallowick: %s: %s\n", inputPath_.c_str(),
               DamagedContentText(content).c_str());
}

std::string DamagedContentText(const DamagedContent& content) {
  std::string parts;
  if (content.pictures > 0) {
    parts = std::to_string(content.pictures) + (content.pictures == 1 ? " picture" : " pictures") +
            " from " + MovieTime(content.picturesFrom);
  }
  if (content.soundBytes > 0) {
    if (!parts.empty()) parts += " and ";
    parts += SoundLength(content.soundBytes) + " of sound from " + MovieTime(content.soundFrom);
  }
  return "left out as damaged (time stamps far beyond the length the file declares): " + parts;
}

}  // namespace tallowick
