/*
 * Forks a child to run the program and polls it with wait4, which hands back that one child's
 * resource usage along with its status; a failed fork, a failed wait or a timeout returns the
 * defaults untouched.
 */
#include "peak_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/sanitizer_options.h"

namespace tallowick::testing {

MeasuredRun RunMeasuringMemory(const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, int timeoutSeconds) {
  // Both arrays are built before the fork, so the child need not allocate; they borrow the
  // strings' memory and end in the null that exec requires.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  MeasuredRun measured;
  const pid_t child = fork();
  if (child < 0) return measured;
  if (child == 0) {
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    // A failure here or in the exec reaches the caller as an ordinary exit with status 127.
    if (chdir(workingDirectory.c_str()) != 0) _exit(127);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t ended = wait4(child, &status, WNOHANG, &usage);
    if (ended == child) break;
    if (ended < 0) return measured;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Blocks until the killed child is reaped, so no zombie stays behind.
      wait4(child, &status, 0, &usage);
      return measured;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  measured.exited = WIFEXITED(status);
  measured.exitStatus = measured.exited ? WEXITSTATUS(status) : -1;
  measured.peakKilobytes = usage.ru_maxrss;
  return measured;
}

}  // namespace tallowick::testing
