// A first-in, first-out hand-over of decoded frames between two threads that
// holds at most a few of them. Putting waits for room and taking waits for a
// frame; once the queue is closed, putting refuses and taking gives what is
// left and then null.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "intake/platform/ffmpeg_owners.h"

namespace tallowick {

class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

  // False, and the frame freed, once the queue is closed.
  bool Put(FrameOwner frame) {
    std::unique_lock<std::mutex> hold(lock_);
    roomMade_.wait(hold, [this] { return frames_.size() < capacity_ || closed_; });
    if (closed_) return false;
    frames_.push_back(std::move(frame));
    frameAdded_.notify_one();
    return true;
  }

  FrameOwner Take() {
    std::unique_lock<std::mutex> hold(lock_);
    frameAdded_.wait(hold, [this] { return !frames_.empty() || closed_; });
    if (frames_.empty()) return nullptr;
    FrameOwner frame = std::move(frames_.front());
    frames_.pop_front();
    roomMade_.notify_one();
    return frame;
  }

  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    frameAdded_.notify_all();
    roomMade_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable frameAdded_;
  std::condition_variable roomMade_;
  std::deque<FrameOwner> frames_;
  bool closed_ = false;
};

}  // namespace tallowick
