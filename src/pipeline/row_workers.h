// A small team of threads that share the rows of one drawing with the thread
// that asks for it, and sleep between drawings.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tallowick {

class RowWorkers {
 public:
  RowWorkers() = default;
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;
  ~RowWorkers() { Stop(); }

  // Workers in all, the calling thread included; at least 1.
  unsigned count() const { return static_cast<unsigned>(threads_.size()) + 1; }
  // Starts or stops threads so that there are `count` workers in all.
  void Resize(unsigned count);
  // Calls `work(worker)` once for every worker number in [0, count()),
  // worker 0 on the calling thread, and returns when every call has
  // returned. One drawing at a time.
  void Run(const std::function<void(unsigned worker)>& work);
  // Has the threads call `work(worker)` for the worker numbers [1, count())
  // and returns at once, leaving worker 0 to the caller; `work` must live
  // until `Wait` has returned. One drawing at a time.
  void Start(const std::function<void(unsigned worker)>& work);
  // Returns when every call of the drawing started last has returned; at
  // once when none is under way.
  void Wait();
  // Lets a drawing under way end, then stops and joins every thread; the
  // calling thread is then the only worker.
  void Stop();

 private:
  // `done`: the drawings handed out before the thread was started.
  void Serve(unsigned worker, uint64_t done);

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable workStarted_;
  std::condition_variable workFinished_;
  const std::function<void(unsigned)>* work_ = nullptr;
  uint64_t drawing_ = 0;  // counts the drawings handed out
  unsigned busy_ = 0;     // threads still working on the current drawing
  bool stopping_ = false;
};

}  // namespace tallowick
