// A small team of threads that join in one drawing at a time beside the
// thread that asks for it, and sleep between drawings.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/threads/mutex.h"
#include "common/threads/thread.h"

namespace tallowick {

class RowWorkers {
 public:
  RowWorkers() = default;
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;
  ~RowWorkers() { Stop(); }

  // Workers in all, the calling thread (worker 0) included; at least 1.
  unsigned count() const { return static_cast<unsigned>(threads_.size()) + 1; }
  // Starts or stops threads so that there are `count` workers in all, or
  // as many below that as the system lets start; asked for the same count
  // again, it changes nothing.
  void Resize(unsigned count) EXCLUDES(lock_);
  // Wakes the threads to call `work(worker)`, each with its own number in
  // [1, count()), and returns at once. A thread that wakes only after the
  // drawing has been withdrawn leaves it out, so `work` must be one that any
  // number of workers can share, none included. One drawing at a time.
  void Offer(const std::function<void(unsigned worker)>& work) EXCLUDES(lock_);
  // No thread joins the drawing offered last from now on; returns when every
  // thread that joined it has returned from `work`, which may go afterwards.
  void Withdraw() EXCLUDES(lock_);
  // Withdraws a drawing under way, then stops and joins every thread; the
  // calling thread is then the only worker.
  void Stop() EXCLUDES(lock_);

 private:
  // `seen`: the drawings offered before the thread was started.
  void Serve(unsigned worker, uint64_t seen) EXCLUDES(lock_);

  std::vector<Thread> threads_;
  unsigned requested_ = 1;  // the count last asked for
  Mutex lock_;
  CondVar workOffered_;
  CondVar workReturned_;
  // The drawing on offer; null once withdrawn.
  const std::function<void(unsigned)>* work_ GUARDED_BY(lock_) = nullptr;
  uint64_t drawing_ GUARDED_BY(lock_) = 0;  // counts the drawings offered
  unsigned busy_ GUARDED_BY(lock_) = 0;     // threads inside `work` now
  bool stopping_ GUARDED_BY(lock_) = false;
};

}  // namespace tallowick
