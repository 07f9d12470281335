// The program's threads, each started on a stack of the size its work
// needs. A std::thread gets the system's default stack, as large as the
// stack limit (8 MiB as a rule): a dozen threads of it take as much address
// space as the converter's libraries, which a small `ulimit -v` does not
// leave.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace tallowick {

// How large a thread's stack is.
enum class ThreadStack {
  // The system's default: for a thread that runs other libraries' code
  // (FFmpeg's demuxers, decoders, filters and scalers), which needs what
  // those libraries need.
  Library,
  // A small one, for a thread that runs only the program's own code and
  // the JPEG library's (drawing, encoding, writing the movie, waiting):
  // `OwnThreadStackBytes`.
  Own,
};

// The stack of `ThreadStack::Own`: 256 KiB, several times the most that
// any of those threads was seen to take (16 KiB); four times as much under
// a sanitizer, whose checks make every frame of the stack larger.
size_t OwnThreadStackBytes();

// One thread, as std::thread is one: joined or detached before it goes.
class Thread {
 public:
  Thread() = default;
  // Starts `body` on a new thread with a stack of `stack`. Throws what
  // std::thread throws when the thread cannot be started: std::system_error
  // (std::errc::resource_unavailable_try_again when the system has no
  // thread, or no memory for its stack), or std::bad_alloc.
  Thread(ThreadStack stack, std::function<void()> body);
  // A thread still joinable ends the program (std::terminate), as a
  // std::thread's does.
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Whether the thread was started and neither joined nor detached.
  bool joinable() const { return joinable_; }
  // Waits for the thread to end.
  void join();
  // Lets the thread run on by itself.
  void detach();

 private:
  pthread_t handle_{};
  bool joinable_ = false;
};

}  // namespace tallowick
