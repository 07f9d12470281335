#include "scaler/row_workers.h"

#include <new>
#include <system_error>

namespace tallowick {

void RowWorkers::Resize(unsigned count) {
  if (count < 1) count = 1;
  if (count == requested_) return;
  Stop();
  requested_ = count;
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = false;
  for (unsigned worker = 1; worker < count; ++worker) {
    try {
      threads_.emplace_back([this, worker, seen = drawing_] { Serve(worker, seen); });
    } catch (const std::system_error&) {
      // Fewer threads draw the same bytes: the caller draws what they leave.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

void RowWorkers::Offer(const std::function<void(unsigned worker)>& work) {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    work_ = &work;
    ++drawing_;
  }
  // Every thread at once. A chain of single wake-ups, each woken thread
  // waking the next, stalled for good now and then under load, every thread
  // asleep with a drawing on offer: glibc's condition variables can lose a
  // single wake-up among several sleepers (its bug 25847), a broadcast
  // cannot.
  workOffered_.notify_all();
}

void RowWorkers::Withdraw() {
  if (threads_.empty()) return;
  std::unique_lock<std::mutex> hold(lock_);
  work_ = nullptr;
  workReturned_.wait(hold, [this] { return busy_ == 0; });
}

void RowWorkers::Stop() {
  Withdraw();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  workOffered_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  requested_ = 1;
}

void RowWorkers::Serve(unsigned worker, uint64_t seen) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    workOffered_.wait(hold, [this, seen] { return stopping_ || drawing_ != seen; });
    if (stopping_) return;
    seen = drawing_;
    // Withdrawn before this thread got to it.
    if (work_ == nullptr) continue;
    const std::function<void(unsigned)>& work = *work_;
    ++busy_;
    hold.unlock();
    work(worker);
    hold.lock();
    if (--busy_ == 0) workReturned_.notify_one();
  }
}

}  // namespace tallowick
