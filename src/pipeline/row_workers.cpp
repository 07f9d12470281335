/*
 * Hands one function at a time to sleeping threads: a rising drawing number wakes them, and `Wait`
 * returns when the count of busy ones is back at zero. Both are guarded by one lock, and each
 * thread remembers the drawing it served last, so that it serves none twice.
 */
#include "pipeline/row_workers.h"

namespace tallowick {

void RowWorkers::Resize(unsigned count) {
  if (count < 1) count = 1;
  if (count == this->count()) return;
  Stop();
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = false;
  for (unsigned worker = 1; worker < count; ++worker) {
    // Starting from the present number matters: from 0, a thread made after earlier drawings would
    // wake at once and call through a null `work_`.
    threads_.emplace_back([this, worker, done = drawing_] { Serve(worker, done); });
  }
}

void RowWorkers::Run(const std::function<void(unsigned worker)>& work) {
  Start(work);
  work(0);
  Wait();
}

void RowWorkers::Start(const std::function<void(unsigned worker)>& work) {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    work_ = &work;
    busy_ = static_cast<unsigned>(threads_.size());
    ++drawing_;
  }
  workStarted_.notify_all();
}

void RowWorkers::Wait() {
  if (threads_.empty()) return;
  std::unique_lock<std::mutex> hold(lock_);
  workFinished_.wait(hold, [this] { return busy_ == 0; });
  work_ = nullptr;
}

void RowWorkers::Stop() {
  // `Serve` looks at `stopping_` before it takes work, so stopping early could leave a drawing
  // unserved and `busy_` above zero.
  Wait();
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  workStarted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void RowWorkers::Serve(unsigned worker, uint64_t done) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    workStarted_.wait(hold, [this, done] { return stopping_ || drawing_ != done; });
    if (stopping_) return;
    done = drawing_;
    const std::function<void(unsigned)>& work = *work_;
    hold.unlock();
    work(worker);
    hold.lock();
    if (--busy_ == 0) workFinished_.notify_one();
  }
}

}  // namespace tallowick
