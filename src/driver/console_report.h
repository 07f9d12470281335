// The interleaver's events in the converter's own words (console_texts.h),
// each line on standard output as it comes.
#pragma once

#include <cstdint>

#include "pipeline/interleaver_events.h"

namespace tallowick {

class ConsoleReport : public InterleaverEvents {
 public:
  // "Current position: " and the minutes and seconds of the frame's time.
  void PositionReached(uint32_t frameCount, uint32_t fps) override;
  // "Thumbnail saved at " and the minutes, seconds and frame within the
  // second (from 1) of the frame.
  void ThumbnailSavedAt(uint32_t frameCount, uint32_t fps) override;
  void BlackThumbnailSaved() override;
  void MovieFull() override;
};

}  // namespace tallowick
