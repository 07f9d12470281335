// Running a program from a test: its standard output, standard error and how
// it ended.
#pragma once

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

// Runs `arguments[0]` (looked up on PATH when it has no slash) with the
// arguments, in `workingDirectory` when not empty. Killed after
// `timeoutSeconds`.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::string& workingDirectory = "", int timeoutSeconds = 120);

// The converter built by this tree.
inline const char* ConverterPath() { return TALLOWICK_BINARY; }

// Runs a shell command line (/bin/sh -c); true when it exits with status 0.
bool RunShell(const std::string& commandLine);

}  // namespace tallowick::testing
