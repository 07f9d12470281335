#include "held_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tallowick::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The held pipe: one page.
constexpr int kPipeBytes = 4096;

// Appends what `descriptor` holds now to `text`; closes it at its end.
void ReadAvailable(int& descriptor, std::string& text) {
  char buffer[65536];
  const ssize_t count = read(descriptor, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(descriptor);
    descriptor = -1;
  }
}

// The system call that thread `thread` of process `pid` waits in; -1 when
// it runs, or when that cannot be read (the thread is gone, say).
long WaitingCall(pid_t pid, const std::string& thread) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/task/" + thread + "/syscall");
  long number = -1;
  return syscall >> number ? number : -1;
}

// The thread of process `pid` that waits for a signal (sigwait): the
// interruption thread; empty when none does.
std::string SignalWaiter(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return {};
  std::string waiter;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    if (WaitingCall(pid, entry->d_name) == SYS_rt_sigtimedwait) waiter = entry->d_name;
  }
  closedir(folder);
  return waiter;
}

// Whether thread `thread` of process `pid` still exists.
bool ThreadExists(pid_t pid, const std::string& thread) {
  struct stat status {};
  return stat(("/proc/" + std::to_string(pid) + "/task/" + thread).c_str(), &status) == 0;
}

}  // namespace

HeldRun::HeldRun(const std::vector<std::string>& arguments, const std::string& folder,
                 HeldStream held, const std::string& before)
    : held_(held), before_(before.size()) {
  int heldPipe[2];
  int freePipe[2];
  if (pipe2(heldPipe, O_CLOEXEC) != 0 || pipe2(freePipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const int size = fcntl(heldPipe[1], F_SETPIPE_SZ, kPipeBytes);
  if (size <= 0 || before.size() + 1 >= static_cast<size_t>(size)) {
    throw std::runtime_error("the pipe cannot be made to hold the text");
  }
  // Room for `before` and one byte more: no line of two bytes or more.
  fill_ = static_cast<size_t>(size) - before.size() - 1;
  const std::string filler(fill_, '#');
  if (write(heldPipe[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
    throw std::runtime_error("the pipe cannot be filled");
  }
  const PreparedCommand command(arguments);
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    const bool output = held == HeldStream::Output;
    dup2(output ? heldPipe[1] : freePipe[1], STDOUT_FILENO);
    dup2(output ? freePipe[1] : heldPipe[1], STDERR_FILENO);
    command.ExecuteInChild(folder);
  }
  close(heldPipe[1]);
  close(freePipe[1]);
  heldDescriptor_ = heldPipe[0];
  freeDescriptor_ = freePipe[0];
}

HeldRun::~HeldRun() {
  if (heldDescriptor_ >= 0) close(heldDescriptor_);
  if (freeDescriptor_ >= 0) close(freeDescriptor_);
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

size_t HeldRun::HeldBytes() const {
  int bytes = 0;
  if (heldDescriptor_ < 0 || ioctl(heldDescriptor_, FIONREAD, &bytes) != 0) return 0;
  return static_cast<size_t>(bytes);
}

void HeldRun::CollectFree(std::chrono::milliseconds wait) {
  if (freeDescriptor_ < 0) return;
  pollfd descriptor{freeDescriptor_, POLLIN, 0};
  if (poll(&descriptor, 1, static_cast<int>(wait.count())) > 0) {
    ReadAvailable(freeDescriptor_, freeText_);
  }
}

bool HeldRun::WaitUntilHeld(std::chrono::milliseconds limit, const std::string& shown) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (HeldBytes() >= fill_ + before_ && freeText_.find(shown) != std::string::npos) return true;
    // Ended meanwhile: its state is left for `Finish`.
    siginfo_t ended{};
    if (Clock::now() >= deadline ||
        waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0) {
      return false;
    }
    // Whatever the program writes meanwhile wakes this at once.
    CollectFree(std::chrono::milliseconds(1));
  }
}

bool HeldRun::Interrupt(int signal, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The interruption thread, which waits for the signals.
  std::string watcher;
  while ((watcher = SignalWaiter(child_)).empty() && Clock::now() < deadline) {
    CollectFree(std::chrono::milliseconds(1));
  }
  kill(child_, signal);
  if (watcher.empty()) return false;
  // It has taken the signal once it is gone (its work done, or the process
  // ended) or waits in a call other than the one for signals: for a lock
  // (of the stream its line goes to, which the held line keeps) or for room
  // for its line.
  for (;;) {
    if (!ThreadExists(child_, watcher)) return true;
    const long call = WaitingCall(child_, watcher);
    if (call >= 0 && call != SYS_rt_sigtimedwait) return true;
    if (Clock::now() >= deadline) return false;
    CollectFree(std::chrono::milliseconds(1));
  }
}

ProcessResult HeldRun::Finish(std::chrono::milliseconds limit) {
  ProcessResult result;
  const auto deadline = Clock::now() + limit;
  std::string heldText;
  // Both streams to their ends.
  while (heldDescriptor_ >= 0 || freeDescriptor_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(child_, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd descriptors[2] = {{heldDescriptor_, POLLIN, 0}, {freeDescriptor_, POLLIN, 0}};
    if (poll(descriptors, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (heldDescriptor_ >= 0 && descriptors[0].revents != 0) {
      ReadAvailable(heldDescriptor_, heldText);
    }
    if (freeDescriptor_ >= 0 && descriptors[1].revents != 0) {
      ReadAvailable(freeDescriptor_, freeText_);
    }
  }
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  heldText.erase(0, std::min(fill_, heldText.size()));
  const bool output = held_ == HeldStream::Output;
  result.standardOutput = output ? heldText : freeText_;
  result.standardError = output ? freeText_ : heldText;
  return result;
}

}  // namespace tallowick::testing
