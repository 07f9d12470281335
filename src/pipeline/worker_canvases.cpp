/*
 * Keeps one canvas slot per worker: `Prepare` makes the slots, `CanvasOf` fills one when it is
 * first asked for, and `MarkDrawn` notes the drawing that `Holding` later looks for.
 */
#include "pipeline/worker_canvases.h"

#include <new>

namespace tallowick {

void WorkerCanvases::Prepare(unsigned count, const FrameScaler::Settings& settings) {
  settings_ = settings;
  canvases_.clear();
  for (unsigned worker = 0; worker < count; ++worker)
    canvases_.push_back(std::make_unique<Canvas>());
}

FrameScaler& WorkerCanvases::CanvasOf(unsigned worker) {
  Canvas& canvas = *canvases_.at(worker);
  if (!canvas.made) {
    // The throw leaves `made` false, so the next call tries to make the canvas again.
    if (!canvas.scaler.CreateCanvasDrawnAlone(settings_)) throw std::bad_alloc();
    canvas.made = true;
  }
  return canvas.scaler;
}

void WorkerCanvases::MarkDrawn(unsigned worker, uint64_t drawing) {
  canvases_.at(worker)->drawing = drawing;
}

const FrameScaler* WorkerCanvases::Holding(uint64_t drawing) const {
  for (const std::unique_ptr<Canvas>& canvas : canvases_) {
    if (canvas->made && canvas->drawing == drawing) return &canvas->scaler;
  }
  return nullptr;
}

}  // namespace tallowick
