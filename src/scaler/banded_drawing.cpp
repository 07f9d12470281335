#include "scaler/banded_drawing.h"

#include <algorithm>

namespace tallowick {

void BandedDrawing::Begin(int32_t rows, int32_t bandRows, const DrawBand* draw) {
  rows_ = std::max(rows, 0);
  bandRows_ = std::max(bandRows, 1);
  bands_ = (rows_ + bandRows_ - 1) / bandRows_;
  draw_ = draw;
  if (bands_ > bandCapacity_) {
    finished_ = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(bands_));
    bandCapacity_ = bands_;
  }
  for (int32_t band = 0; band < bands_; ++band) finished_[band].store(false);
  topBandsSeen_ = 0;
  nextBand_.store(0);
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
  // Sequentially consistent with the reader's announcement that it sleeps:
  // either the reader sees this mark before it sleeps, or this side sees it
  // sleeping and wakes it.
  finished_[band].store(true);
  if (readerWaiting_.load()) {
    MutexLock hold(lock_);
    bandFinished_.NotifyOne();
  }
  return true;
}

uint32_t BandedDrawing::WaitForRows(uint32_t rows) {
  const int32_t wanted = static_cast<int32_t>(std::min(rows, static_cast<uint32_t>(rows_)));
  const int32_t wantedBands = (wanted + bandRows_ - 1) / bandRows_;
  for (;;) {
    while (topBandsSeen_ < bands_ && finished_[topBandsSeen_].load(std::memory_order_acquire))
      ++topBandsSeen_;
    if (topBandsSeen_ >= wantedBands) break;
    if (DrawNextBand(0)) continue;
    // Every band is claimed: sleep until the next one from the top is done.
    MutexLock hold(lock_);
    readerWaiting_.store(true);
    while (!finished_[topBandsSeen_].load()) bandFinished_.Wait(lock_);
    readerWaiting_.store(false, std::memory_order_relaxed);
  }
  return static_cast<uint32_t>(std::min(topBandsSeen_ * bandRows_, rows_));
}

}  // namespace tallowick
