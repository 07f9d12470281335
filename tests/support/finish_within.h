// Runs a piece of a test that must not hang, and stops the test program with
// a clear message when it does, rather than leaving it to wait for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace tallowick::testing {

inline void FinishWithin(std::chrono::seconds limit, const char* what,
                         const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> hold(mutex);
    done = true;
    finished.notify_all();
  });
  std::unique_lock<std::mutex> wait(mutex);
  if (!finished.wait_for(wait, limit, [&] { return done; })) {
    std::fprintf(stderr, "%s did not finish within %lld s\n", what,
                 static_cast<long long>(limit.count()));
    std::abort();
  }
  wait.unlock();
  worker.join();
}

}  // namespace tallowick::testing
