/*
 * Runs a function on a pthread whose stack size is set before it starts, and keeps track of
 * whether that thread must still be joined or detached. The body travels to the new thread on the
 * heap, and RunBody frees it there once it has run. `joinable_` is set by a successful start and
 * cleared by join, detach or a move out of the object.
 */
#include "common/threads/thread.h"

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace tallowick {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerGrowth = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t kSanitizerGrowth = 4;
#else
constexpr size_t kSanitizerGrowth = 1;
#endif
#else
constexpr size_t kSanitizerGrowth = 1;
#endif

constexpr size_t kOwnStackBytes = size_t{256} << 10;

void* RunBody(void* state) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(state));
  (*body)();
  return nullptr;
}

// Throws the error that pthread's `error` number stands for, as std::thread
// throws it.
[[noreturn]] void ThrowStartError(int error) {
  throw std::system_error(error, std::generic_category(), "the thread could not be started");
}

}  // namespace

size_t OwnThreadStackBytes() { return kOwnStackBytes * kSanitizerGrowth; }

Thread::Thread(ThreadStack stack, std::function<void()> body) {
  auto state = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) ThrowStartError(error);
  if (stack == ThreadStack::Own) {
    error = pthread_attr_setstacksize(&attributes, OwnThreadStackBytes());
  }
  // `state` keeps owning the body until the start has succeeded, so a failure frees it here;
  // releasing it afterwards prevents a second deletion beside RunBody's.
  if (error == 0) error = pthread_create(&handle_, &attributes, RunBody, state.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) ThrowStartError(error);
  // The thread owns it now.
  static_cast<void>(state.release());
  joinable_ = true;
}

Thread::~Thread() {
  if (joinable_) std::terminate();
}

// Clearing the source's flag lets it be destroyed without ending the program, and leaves one
// object answerable for the handle.
Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (joinable_) std::terminate();
  handle_ = other.handle_;
  joinable_ = std::exchange(other.joinable_, false);
  return *this;
}

void Thread::join() {
  // A repeated call does nothing; joining the same pthread twice would be undefined.
  if (!joinable_) return;
  pthread_join(handle_, nullptr);
  joinable_ = false;
}

void Thread::detach() {
  if (!joinable_) return;
  pthread_detach(handle_);
  joinable_ = false;
}

}  // namespace tallowick
