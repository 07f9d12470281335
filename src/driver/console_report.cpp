#include "driver/console_report.h"

#include <cstdio>

#include "driver/console_texts.h"

namespace tallowick {

// Unsigned 32-bit arithmetic throughout, as the lines have always been
// counted.
void ConsoleReport::PositionReached(uint32_t frameCount, uint32_t fps) {
  std::printf(texts::currentPosition, frameCount / (fps * 60), (frameCount / fps) % 60);
  std::fflush(stdout);
}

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

}  // namespace tallowick
