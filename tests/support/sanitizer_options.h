// The options with which every test program, and every program a test
// starts, runs in a sanitizer build: each sanitizer stops at its first
// report and ends the program with a status of its own, which no program of
// this tree ends with by itself (0, 1, 2 or 128 + a signal), so that a
// sanitizer's exit never passes for a failure that a test expects.
#pragma once

#include <string>
#include <vector>

namespace tallowick::testing {

// The status with which AddressSanitizer, UndefinedBehaviorSanitizer,
// LeakSanitizer and ThreadSanitizer end a program they found a fault in.
#define TALLOWICK_SANITIZER_EXIT_STATUS 86
inline constexpr int sanitizerExitStatus = TALLOWICK_SANITIZER_EXIT_STATUS;

// The environment for a program that a test starts: this program's own,
// with the sanitizer options of this file put before any that the
// environment already gives (which, coming later, win), as "NAME=value".
std::vector<std::string> ProgramEnvironment();

}  // namespace tallowick::testing
