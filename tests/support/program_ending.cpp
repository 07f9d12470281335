/*
 * Turns a finished run into a GoogleTest result. The checks go from what makes the exit status
 * meaningless to the status itself, and the first that applies names the ending; success is left
 * only when none of them does.
 */
#include "support/program_ending.h"

#include "support/sanitizer_options.h"

namespace tallowick::testing {
namespace {

// The last `limit` characters of `text`, for a failure message.
std::string Tail(const std::string& text, size_t limit = 3000) {
  // A text of 5000 characters gives "..." and its last 3000.
  return text.size() <= limit ? text : "..." + text.substr(text.size() - limit);
}

}  // namespace

bool HasSanitizerReport(const std::string& standardError) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                           "runtime error:", "UndefinedBehaviorSanitizer"}) {
    // A plain search, so a program that merely prints one of these marks counts as reported too.
    if (standardError.find(mark) != std::string::npos) return true;
  }
  return false;
}

::testing::AssertionResult EndedWithStatus(const ProcessResult& run, int status) {
  std::string ending;
  if (status == sanitizerExitStatus) {
    ending = "is expected to end with the sanitizers' own status";
  } else if (run.timedOut) {
    // Comes before the check of exited, since a run can be both.
    ending = "was killed on its time limit";
  } else if (!run.exited) {
    ending = "ended by signal " + std::to_string(run.signal);
  } else if (HasSanitizerReport(run.standardError)) {
    // A report fails the run even when the status is the expected one.
    ending = "ended with a sanitizer's report, status " + std::to_string(run.exitStatus);
  } else if (run.exitStatus != status) {
    ending = "ended with status " + std::to_string(run.exitStatus);
  } else {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the program " << ending << ", not by itself with status "
                                       << status << "\nstandard output:\n"
                                       << Tail(run.standardOutput) << "\nstandard error:\n"
                                       << Tail(run.standardError);
}

}  // namespace tallowick::testing
