/*
 * Splits an image into bands of rows that threads claim from a shared counter and draw. Bands may
 * finish in any order, but only the unbroken run from the top is published as finished rows. The
 * reader draws bands too, and sleeps only when none is left to claim.
 */
#include "pipeline/banded_drawing.h"

#include <algorithm>

namespace tallowick {

void BandedDrawing::Begin(int32_t rows, int32_t bandRows, const DrawBand* draw) {
  rows_ = std::max(rows, 0);
  bandRows_ = std::max(bandRows, 1);
  // Rounds up: 100 rows in bands of 16 make 7 bands, the last one rows 96 to 99.
  bands_ = (rows_ + bandRows_ - 1) / bandRows_;
  draw_ = draw;
  finished_.assign(static_cast<size_t>(bands_), 0);
  topBandsFinished_ = 0;
  readerWaiting_ = false;
  rowsFinished_.store(0, std::memory_order_relaxed);
  nextBand_.store(0, std::memory_order_relaxed);
}

void BandedDrawing::DrawBands(unsigned worker) {
  while (DrawNextBand(worker)) {
  }
}

bool BandedDrawing::DrawNextBand(unsigned worker) {
  const int32_t band = nextBand_.fetch_add(1, std::memory_order_relaxed);
  if (band >= bands_) return false;
  const int32_t begin = band * bandRows_;
  (*draw_)(begin, std::min(begin + bandRows_, rows_), worker);

  std::lock_guard<std::mutex> hold(lock_);
  finished_[static_cast<size_t>(band)] = 1;
  const int32_t before = topBandsFinished_;
  // With bands 0 and 2 done the count is 1, and finishing band 1 takes it to 3.
  while (topBandsFinished_ < bands_ && finished_[static_cast<size_t>(topBandsFinished_)] != 0)
    ++topBandsFinished_;
  if (topBandsFinished_ == before) return true;
  // Release: the rows' bytes are visible to whoever reads the new count.
  rowsFinished_.store(static_cast<uint32_t>(std::min(topBandsFinished_ * bandRows_, rows_)),
                      std::memory_order_release);
  if (readerWaiting_) bandFinished_.notify_one();
  return true;
}

uint32_t BandedDrawing::WaitForRows(uint32_t rows) {
  const uint32_t wanted = std::min(rows, static_cast<uint32_t>(rows_));
  for (;;) {
    const uint32_t finished = rowsFinished_.load(std::memory_order_acquire);
    if (finished >= wanted) return finished;
    if (!DrawNextBand(0)) break;
  }
  std::unique_lock<std::mutex> hold(lock_);
  // Set under the lock that also covers the row count's update, so no wake-up is lost between
  // check and wait.
  readerWaiting_ = true;
  bandFinished_.wait(hold, [&] { return rowsFinished_.load(std::memory_order_relaxed) >= wanted; });
  readerWaiting_ = false;
  return rowsFinished_.load(std::memory_order_relaxed);
}

}  // namespace tallowick
