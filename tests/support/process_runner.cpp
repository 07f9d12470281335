#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tallowick::testing {
namespace {

void ReadAvailable(int& descriptor, std::string& text) {
  char buffer[65536];
  ssize_t count = read(descriptor, buffer, sizeof buffer);
  if (count > 0) {
    text.append(buffer, static_cast<size_t>(count));
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(descriptor);
    descriptor = -1;
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, int timeoutSeconds) {
  int outputPipe[2];
  int errorPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(outputPipe[1], STDOUT_FILENO);
    dup2(errorPipe[1], STDERR_FILENO);
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outputPipe[1]);
  close(errorPipe[1]);

  ProcessResult result;
  int outputDescriptor = outputPipe[0];
  int errorDescriptor = errorPipe[0];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (outputDescriptor >= 0 || errorDescriptor >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd descriptors[2] = {{outputDescriptor, POLLIN, 0}, {errorDescriptor, POLLIN, 0}};
    int ready = poll(descriptors, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (outputDescriptor >= 0 && descriptors[0].revents != 0) {
      ReadAvailable(outputDescriptor, result.standardOutput);
    }
    if (errorDescriptor >= 0 && descriptors[1].revents != 0) {
      ReadAvailable(errorDescriptor, result.standardError);
    }
  }
  if (outputDescriptor >= 0) close(outputDescriptor);
  if (errorDescriptor >= 0) close(errorDescriptor);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

bool RunShell(const std::string& commandLine) {
  ProcessResult result = RunProcess({"/bin/sh", "-c", commandLine}, "", 600);
  return result.exited && result.exitStatus == 0;
}

}  // namespace tallowick::testing
