// Runs a program and finds out the most memory it ever held resident.
#pragma once

#include <string>
#include <vector>

namespace tallowick::testing {

struct MeasuredRun {
  bool exited = false;  // ended by itself within the time limit
  int exitStatus = -1;
  long peakKilobytes = 0;  // the largest resident set, from the kernel's accounting
};

// Runs `arguments[0]` with its arguments in `workingDirectory`, its output
// thrown away; killed after `timeoutSeconds`.
MeasuredRun RunMeasuringMemory(const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, int timeoutSeconds);

}  // namespace tallowick::testing
