#include "scaler/row_workers.h"

#include <new>
#include <system_error>

namespace tallowick {

void RowWorkers::Resize(unsigned count) {
  if (count < 1) count = 1;
  if (count == requested_) return;
  Stop();
  requested_ = count;
  MutexLock hold(lock_);
  stopping_ = false;
  for (unsigned worker = 1; worker < count; ++worker) {
    try {
      threads_.emplace_back(ThreadStack::Own,
                            [this, worker, seen = drawing_] { Serve(worker, seen); });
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
    MutexLock hold(lock_);
    work_ = &work;
    ++drawing_;
  }
  // Every thread at once. A chain of single wake-ups, each woken thread
  // waking the next, stalled for good now and then under load, every thread
  // asleep with a drawing on offer: glibc's condition variables can lose a
  // single wake-up among several sleepers (its bug 25847), a broadcast
  // cannot.
  workOffered_.NotifyAll();
}

void RowWorkers::Withdraw() {
  if (threads_.empty()) return;
  MutexLock hold(lock_);
  work_ = nullptr;
  while (busy_ != 0) workReturned_.Wait(lock_);
}

void RowWorkers::Stop() {
  Withdraw();
  {
    MutexLock hold(lock_);
    stopping_ = true;
  }
  workOffered_.NotifyAll();
  for (Thread& thread : threads_) thread.join();
  threads_.clear();
  requested_ = 1;
}

void RowWorkers::Serve(unsigned worker, uint64_t seen) {
  MutexLock hold(lock_);
  for (;;) {
    while (!stopping_ && drawing_ == seen) workOffered_.Wait(lock_);
    if (stopping_) return;
    seen = drawing_;
    // Withdrawn before this thread got to it.
    if (work_ == nullptr) continue;
    const std::function<void(unsigned)>& work = *work_;
    ++busy_;
    hold.Unlock();
    work(worker);
    hold.Lock();
    if (--busy_ == 0) workReturned_.NotifyOne();
  }
}

}  // namespace tallowick
