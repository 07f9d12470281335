// Streams a picture branch on two threads: one reads, decodes and converts
// the pictures into a few reused buffers, the other hands them in order to
// the branch's input pin. While the renderer works on one picture the next
// ones are decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "intake/platform/delivery_format.h"
#include "intake/platform/pin.h"
#include "intake/platform/sample_queue.h"
#include "intake/platform/stream_worker.h"

namespace tallowick {

class PictureConverter;

class PictureStreamWorker final : public StreamWorker {
 public:
  PictureStreamWorker(std::shared_ptr<InputPin> target, MediaType agreed,
                      const PictureDelivery& delivery, bool frameNumbers);
  ~PictureStreamWorker() override;

  void Start();
  void Stop() override;

 private:
  void Produce();
  bool Emit(AVFrame& frame, PictureConverter& converter);
  void Deliver();
  void RequestStop();

  std::shared_ptr<InputPin> target_;
  MediaType agreed_;
  PictureDelivery delivery_;
  // Media times count frames; otherwise they are 100-ns positions.
  bool frameNumbers_;
  int64_t frameNumber_ = 0;
  SampleQueue empty_;
  SampleQueue filled_;
  std::atomic<bool> stopping_{false};
  std::thread producer_;
  std::thread streamer_;
};

}  // namespace tallowick
