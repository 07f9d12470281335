/*
 * Starts a program with its outputs on pipes or a pseudo-terminal and gathers what it writes. The
 * constructor forks and keeps the reading ends; Collect polls them and ReadAvailable appends to
 * one shared result, so WaitForOutput and Finish continue where the last call stopped. A
 * descriptor of -1 means closed and a child_ of -1 means nothing is left to wait for, which
 * Finish, Signal and the destructor rely on.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/kept_reader_runs.h"
#include "support/sanitizer_options.h"

namespace tallowick::testing {
namespace {

void ReadAvailable(int& descriptor, std::string& text) {
  char buffer[65536];
  // One read for each readiness that poll reports: the descriptors are blocking, and a second read
  // could wait without limit.
  ssize_t count = read(descriptor, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of file, or a real error such as the EIO that Linux gives on a terminal's master side
    // once no slave is open.
    close(descriptor);
    descriptor = -1;
  }
}

}  // namespace

PreparedCommand::PreparedCommand(const std::vector<std::string>& arguments)
    : arguments_(arguments), environment_(ProgramEnvironment()) {
  // The pointers lead into the strings this object holds, so neither list may change afterwards.
  for (std::string& argument : arguments_) argv_.push_back(argument.data());
  argv_.push_back(nullptr);
  for (std::string& entry : environment_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
}

void PreparedCommand::ExecuteInChild(const std::string& workingDirectory) const {
  sigset_t interruptions;
  sigemptyset(&interruptions);
  // Ignored and blocked signals both stay so across exec, hence the two steps. The default action
  // comes first, so that a signal let through by the unblocking cannot run a handler of the test
  // program.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    signal(number, SIG_DFL);
    sigaddset(&interruptions, number);
  }
  sigprocmask(SIG_UNBLOCK, &interruptions, nullptr);
  if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
  execvpe(argv_[0], argv_.data(), envp_.data());
  // Reached only when exec failed; the parent sees status 127. _exit leaves out the exit handlers
  // copied from the test program.
  _exit(127);
}

RunningProcess::RunningProcess(const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, ProgramStreams streams,
                               unsigned short terminalColumns) {
  int outputPipe[2];
  int errorPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (streams == ProgramStreams::Pipes) {
    if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  } else {
    // errorPipe[0] is the terminal's master side, errorPipe[1] its slave.
    termios raw{};
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = terminalColumns;
    if (openpty(&errorPipe[0], &errorPipe[1], nullptr, &raw, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(errorPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(errorPipe[1], F_SETFD, FD_CLOEXEC);
    if (streams == ProgramStreams::BothToTerminal) {
      // Without a writer the output pipe is at its end at once, so standardOutput stays empty.
      close(outputPipe[1]);
      outputPipe[1] = fcntl(errorPipe[1], F_DUPFD_CLOEXEC, 0);
    }
  }
  const PreparedCommand command(arguments);
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // dup2 clears close-on-exec on its copy, so these two outlast the exec while the descriptors
    // they come from do not.
    dup2(outputPipe[1], STDOUT_FILENO);
    dup2(errorPipe[1], STDERR_FILENO);
    command.ExecuteInChild(workingDirectory);
  }
  // While the parent held a writing end open, the reading end would never come to its end.
  close(outputPipe[1]);
  close(errorPipe[1]);
  outputDescriptor_ = outputPipe[0];
  errorDescriptor_ = errorPipe[0];
}

RunningProcess::~RunningProcess() {
  if (outputDescriptor_ >= 0) close(outputDescriptor_);
  if (errorDescriptor_ >= 0) close(errorDescriptor_);
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

template <typename Done>
bool RunningProcess::Collect(std::chrono::steady_clock::time_point deadline, Done done) {
  while ((outputDescriptor_ >= 0 || errorDescriptor_ >= 0) && !done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole milliseconds are counted, so with 0.6 ms left the deadline has already passed.
    if (left.count() <= 0) return false;
    // poll skips a negative descriptor. revents start at 0, so after an interrupted poll nothing
    // is read and the loop goes round again.
    pollfd descriptors[2] = {{outputDescriptor_, POLLIN, 0}, {errorDescriptor_, POLLIN, 0}};
    int ready = poll(descriptors, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (outputDescriptor_ >= 0 && descriptors[0].revents != 0) {
      ReadAvailable(outputDescriptor_, result_.standardOutput);
    }
    if (errorDescriptor_ >= 0 && descriptors[1].revents != 0) {
      ReadAvailable(errorDescriptor_, result_.standardError);
    }
  }
  return true;
}

bool RunningProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  auto found = [&] { return result_.standardOutput.find(text) != std::string::npos; };
  Collect(std::chrono::steady_clock::now() + limit, found);
  return found();
}

void RunningProcess::Signal(int signal) {
  // kill with -1 would signal every process it may reach, hence the check.
  if (child_ > 0) kill(child_, signal);
}

void RunningProcess::SetTerminalColumns(unsigned short columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (errorDescriptor_ >= 0) ioctl(errorDescriptor_, TIOCSWINSZ, &size);
}

ProcessResult RunningProcess::Finish(std::chrono::milliseconds limit) {
  if (child_ <= 0) return result_;
  if (!Collect(std::chrono::steady_clock::now() + limit, [] { return false; })) {
    kill(child_, SIGKILL);
    // A program that has ended while a child of its own holds an output open can be both timedOut
    // and exited.
    result_.timedOut = true;
  }
  if (outputDescriptor_ >= 0) close(outputDescriptor_);
  if (errorDescriptor_ >= 0) close(errorDescriptor_);
  outputDescriptor_ = errorDescriptor_ = -1;

  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (WIFEXITED(status)) {
    result_.exited = true;
    result_.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, int timeoutSeconds) {
  return RunReaderOnce(arguments, workingDirectory, [&] {
    RunningProcess process(arguments, workingDirectory);
    return process.Finish(std::chrono::seconds(timeoutSeconds));
  });
}

bool RunShell(const std::string& commandLine) {
  ProcessResult result = RunProcess({"/bin/sh", "-c", commandLine}, "", 600);
  return result.exited && result.exitStatus == 0;
}

}  // namespace tallowick::testing
