// A first-in, first-out hand-over of owned items (decoded frames, samples)
// between two threads, holding at most `capacity` of them. Putting waits for
// room and taking waits for an item; once the queue is closed, putting
// refuses and taking gives what is left and then null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "common/threads/mutex.h"

namespace tallowick {

// `Owner`: a unique_ptr, with or without a deleter of its own.
template <typename Owner>
class HandOverQueue {
 public:
  explicit HandOverQueue(size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  // False, and the item freed, once the queue is closed.
  bool Put(Owner item) EXCLUDES(lock_) {
    MutexLock hold(lock_);
    ++waiting_;
    while (items_.size() >= capacity_ && !closed_) roomMade_.Wait(lock_);
    --waiting_;
    if (closed_) return false;
    items_.push_back(std::move(item));
    itemAdded_.NotifyOne();
    return true;
  }

  Owner Take() EXCLUDES(lock_) {
    MutexLock hold(lock_);
    ++waiting_;
    while (items_.empty() && !closed_) itemAdded_.Wait(lock_);
    --waiting_;
    if (items_.empty()) return nullptr;
    Owner item = std::move(items_.front());
    items_.pop_front();
    roomMade_.NotifyOne();
    return item;
  }

  void Close() EXCLUDES(lock_) {
    MutexLock hold(lock_);
    closed_ = true;
    itemAdded_.NotifyAll();
    roomMade_.NotifyAll();
  }

  // How many threads wait in `Put` or `Take` right now, for tests and
  // diagnostics: a thread counted here is blocked until an item, room or
  // the close comes.
  size_t Waiting() const EXCLUDES(lock_) {
    MutexLock hold(lock_);
    return waiting_;
  }

 private:
  const size_t capacity_;
  mutable Mutex lock_;
  CondVar itemAdded_;
  CondVar roomMade_;
  std::deque<Owner> items_ GUARDED_BY(lock_);
  bool closed_ GUARDED_BY(lock_) = false;
  size_t waiting_ GUARDED_BY(lock_) = 0;
};

}  // namespace tallowick
