// Running a program from a test: its standard output, standard error and how
// it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tallowick::testing {

struct ProcessResult {
  bool exited = false;  // ended by itself, with `exitStatus`
  int exitStatus = -1;
  int signal = 0;         // the signal that ended it, when not `exited`
  bool timedOut = false;  // killed after the time limit
  std::string standardOutput;
  std::string standardError;
};

// Where a started program's standard output and standard error go.
enum class ProgramStreams {
  Pipes,            // each to a pipe of its own
  ErrorToTerminal,  // standard error to a pseudo-terminal, standard output to a pipe
  BothToTerminal,   // both to one pseudo-terminal, collected as `standardError`
};

// A program started from a test, whose output is collected while it runs.
// It starts with the default action for SIGINT, SIGTERM and SIGHUP, as from
// a terminal, whatever the test program was started with, and with the
// sanitizer options of support/sanitizer_options.h.
class RunningProcess {
 public:
  // Runs `arguments[0]` (looked up on PATH when it has no slash) with the
  // arguments, in `workingDirectory` when not empty. A pseudo-terminal
  // passes every byte as it is written (raw mode), and says it is
  // `terminalColumns` wide (0: it does not say).
  RunningProcess(const std::vector<std::string>& arguments, const std::string& workingDirectory,
                 ProgramStreams streams = ProgramStreams::Pipes,
                 unsigned short terminalColumns = 0);
  // Kills the program if it still runs.
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Collects output until standard output holds `text` (true) or the
  // program closes it or `limit` has passed (false).
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
  // Sends `signal` to the program.
  void Signal(int signal);
  // Makes the program's pseudo-terminal `columns` wide, as a terminal window
  // that is resized.
  void SetTerminalColumns(unsigned short columns);
  // Collects the rest of the output and waits for the program to end; kills
  // it when that takes longer than `limit`.
  ProcessResult Finish(std::chrono::milliseconds limit);

 private:
  // Reads what is there until `done` holds, both outputs are closed or the
  // deadline has passed; false on the deadline.
  template <typename Done>
  bool Collect(std::chrono::steady_clock::time_point deadline, Done done);

  pid_t child_ = -1;
  int outputDescriptor_ = -1;
  int errorDescriptor_ = -1;
  ProcessResult result_;
};

// A program's command line and environment (the sanitizer options of
// support/sanitizer_options.h), made before a fork so that the child
// allocates nothing.
class PreparedCommand {
 public:
  explicit PreparedCommand(const std::vector<std::string>& arguments);
  // In the child just forked, with its standard streams in place: the
  // default action for SIGINT, SIGTERM and SIGHUP, `workingDirectory` (when
  // not empty), then the program (looked up on PATH when it has no slash).
  [[noreturn]] void ExecuteInChild(const std::string& workingDirectory) const;

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Runs the program as `RunningProcess` does and waits for its end, killing it
// after `timeoutSeconds`. A run of ffprobe or the ffmpeg tool that only reads
// files may be answered from the runs kept for the tests
// (support/kept_reader_runs.h).
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory = "", int timeoutSeconds = 120);

// The converter built by this tree.
inline const char* ConverterPath() { return TALLOWICK_BINARY; }

// Runs a shell command line (/bin/sh -c); true when it exits with status 0.
bool RunShell(const std::string& commandLine);

}  // namespace tallowick::testing
