// The interleaver's events in the converter's own words (console_texts.h),
// each line on standard output as it comes; and the content left out as
// damaged, in a line on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "pipeline/interleaver_events.h"

namespace tallowick {

class ConsoleReport : public InterleaverEvents {
 public:
  // For the run of the input `inputPath`, which the line on standard error
  // names.
  explicit ConsoleReport(std::string inputPath = {}) : inputPath_(std::move(inputPath)) {}

  // "Current position: " and the minutes and seconds of the frame's time.
  void PositionReached(uint32_t frameCount, uint32_t fps) override;
  // "Thumbnail saved at " and the minutes, seconds and frame within the
  // second (from 1) of the frame.
  void ThumbnailSavedAt(uint32_t frameCount, uint32_t fps) override;
  void BlackThumbnailSaved() override;
  void MovieFull() override;
  // "tallowick: <input>: " and `DamagedContentText`, on standard error.
  void DamagedContentLeftOut(const DamagedContent& content) override;

 private:
  std::string inputPath_;
};

// What was left out as damaged, and from when: "left out as damaged (time
// stamps far beyond the length the file declares): 3 pictures from 0:00.40
// and 0.25 s of sound from 0:01.20", either part alone where the other
// stream lost nothing. Times as minutes, seconds and hundredths (cut
// short); the sound's length in hundredths of a second, rounded up so that
// a little is never none.
std::string DamagedContentText(const DamagedContent& content);

}  // namespace tallowick
