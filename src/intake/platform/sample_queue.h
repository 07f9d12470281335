// A first-in, first-out hand-over of samples between two threads. Taking
// waits for a sample; once the queue is closed, taking gives what is left
// and then null.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "intake/platform/media_sample.h"

namespace tallowick {

class SampleQueue {
 public:
  void Put(std::unique_ptr<MediaSample> sample) {
    std::lock_guard<std::mutex> hold(lock_);
    samples_.push_back(std::move(sample));
    changed_.notify_one();
  }

  std::unique_ptr<MediaSample> Take() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !samples_.empty() || closed_; });
    if (samples_.empty()) return nullptr;
    std::unique_ptr<MediaSample> sample = std::move(samples_.front());
    samples_.pop_front();
    return sample;
  }

  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<MediaSample>> samples_;
  bool closed_ = false;
};

}  // namespace tallowick
