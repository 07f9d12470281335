// The canvases of the threads that draw pictures beside the run's own
// canvas: one for each worker of the encoding queue, made like the run's
// canvas when its thread first draws, each drawn on by its thread alone;
// and which of them holds a given drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scaler/frame_scaler.h"

namespace tallowick {

class WorkerCanvases {
 public:
  // Before any worker draws: `count` canvases of `settings`, none made yet.
  void Prepare(unsigned count, const FrameScaler::Settings& settings);
  bool prepared() const { return !canvases_.empty(); }

  // Worker `worker`'s thread: its canvas, made on first use. Throws
  // std::bad_alloc when its memory cannot be had.
  FrameScaler& CanvasOf(unsigned worker);
  // Worker `worker`'s thread: drawing number `drawing` (counted from 1) is
  // on its canvas.
  void MarkDrawn(unsigned worker, uint64_t drawing);
  // While no worker draws: the canvas that holds drawing `drawing`; null
  // when none does.
  const FrameScaler* Holding(uint64_t drawing) const;

 private:
  struct Canvas {
    FrameScaler scaler;
    bool made = false;
    uint64_t drawing = 0;  // the one drawn last
  };

  FrameScaler::Settings settings_;
  std::vector<std::unique_ptr<Canvas>> canvases_;
};

}  // namespace tallowick
