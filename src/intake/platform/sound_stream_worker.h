// Streams a sound branch on one thread: reads, decodes and converts the
// sound and hands it to the branch's input pin in blocks of a bounded size.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "intake/platform/delivery_format.h"
#include "intake/platform/media_sample.h"
#include "intake/platform/pin.h"
#include "intake/platform/stream_worker.h"

namespace tallowick {

class SoundStreamWorker final : public StreamWorker {
 public:
  SoundStreamWorker(std::shared_ptr<InputPin> target, MediaType agreed,
                    const SoundDelivery& delivery);
  ~SoundStreamWorker() override;

  void Start();
  void Stop() override;

 private:
  void Stream();
  // Hands the whole blocks at the front of `sound` on and keeps the rest,
  // or, when `last`, hands everything on; false once the pin refuses a
  // block.
  bool Deliver(std::vector<uint8_t>& sound, bool last);

  std::shared_ptr<InputPin> target_;
  MediaType agreed_;
  SoundDelivery delivery_;
  MediaSample sample_;
  bool startKnown_ = false;
  int64_t startTime_ = 0;
  int64_t samplesDelivered_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tallowick
