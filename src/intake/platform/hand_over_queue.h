// A first-in, first-out hand-over of owned items (decoded frames, samples)
// between two threads, holding at most `capacity` of them. Putting waits for
// room and taking waits for an item; once the queue is closed, putting
// refuses and taking gives what is left and then null.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace tallowick {

// `Owner`: a unique_ptr, with or without a deleter of its own.
template <typename Owner>
class HandOverQueue {
 public:
  explicit HandOverQueue(size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  // False, and the item freed, once the queue is closed.
  bool Put(Owner item) {
    std::unique_lock<std::mutex> hold(lock_);
    ++waiting_;
    roomMade_.wait(hold, [this] { return items_.size() < capacity_ || closed_; });
    --waiting_;
    if (closed_) return false;
    items_.push_back(std::move(item));
    itemAdded_.notify_one();
    return true;
  }

  Owner Take() {
    std::unique_lock<std::mutex> hold(lock_);
    ++waiting_;
    itemAdded_.wait(hold, [this] { return !items_.empty() || closed_; });
    --waiting_;
    if (items_.empty()) return nullptr;
    Owner item = std::move(items_.front());
    items_.pop_front();
    roomMade_.notify_one();
    return item;
  }

  void Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    itemAdded_.notify_all();
    roomMade_.notify_all();
  }

  // How many threads wait in `Put` or `Take` right now, for tests and
  // diagnostics: a thread counted here is blocked until an item, room or
  // the close comes.
  size_t Waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return waiting_;
  }

 private:
  const size_t capacity_;
  // Guards every member below.
  mutable std::mutex lock_;
  std::condition_variable itemAdded_;
  std::condition_variable roomMade_;
  std::deque<Owner> items_;
  bool closed_ = false;
  size_t waiting_ = 0;
};

}  // namespace tallowick
