// One drawing of canvas rows shared out in bands, top of the picture first,
// among workers that claim them one at a time, while a reader takes the
// finished rows in that same order, top first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/pictures/frame_image.h"
#include "common/threads/mutex.h"

namespace tallowick {

class BandedDrawing final : public RowReadiness {
 public:
  // Draws rows [begin, end) (from the top) with the scratch of `worker`.
  using DrawBand = std::function<void(int32_t begin, int32_t end, unsigned worker)>;

  // Sets up a drawing of `rows` rows in bands of `bandRows`; `draw` must live
  // until every band is finished. No worker may still be in the drawing
  // before.
  void Begin(int32_t rows, int32_t bandRows, const DrawBand* draw);
  // A worker's share: claims and draws bands until none is left.
  void DrawBands(unsigned worker);
  // The reader's wait (one reader, on one thread). While the rows it waits
  // for are not finished it draws bands not yet claimed itself, as worker 0,
  // and sleeps only when none is left.
  uint32_t WaitForRows(uint32_t rows) override;
  // Every band drawn (worker 0 drawing what no one has claimed yet).
  void Finish() { WaitForRows(static_cast<uint32_t>(rows_)); }

 private:
  // Claims and draws the next band; false when none is left.
  bool DrawNextBand(unsigned worker);

  int32_t rows_ = 0;
  int32_t bandRows_ = 1;
  int32_t bands_ = 0;
  const DrawBand* draw_ = nullptr;
  std::atomic<int32_t> nextBand_{0};
  // One mark per band, set once its rows are drawn; the rows' bytes are
  // visible to whoever sees the mark.
  std::unique_ptr<std::atomic<bool>[]> finished_;
  int32_t bandCapacity_ = 0;
  // The reader's own: bands from the top it has seen finished.
  int32_t topBandsSeen_ = 0;
  // Whether the reader sleeps, or is about to, on `bandFinished_`.
  std::atomic<bool> readerWaiting_{false};
  // Guards nothing but the reader's sleep, so that a mark set between its
  // test and its sleep still wakes it.
  Mutex lock_;
  CondVar bandFinished_;
};

}  // namespace tallowick
