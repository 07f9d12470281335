// Runs of the converter built by this tree, and what it says when they fail.
// How a run ended is judged by support/program_ending.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/console/console_texts.h"
#include "support/process_runner.h"
#include "support/program_ending.h"

namespace tallowick::testing {

// The sanitizer this tree was built with: "", "address" or "thread".
inline constexpr const char* sanitizerName = TALLOWICK_SANITIZER_NAME;
bool BuiltWithSanitizer();
bool BuiltWithThreadSanitizer();

// How many times longer a run takes in this build than in a plain one, for
// the limits against hangs.
int SlowdownFactor();

// Runs the converter with `arguments` in `folder`, killed after
// `timeoutSeconds` times the slowdown of this build.
// `streams` says where its standard output and standard error go.
ProcessResult RunConverter(const std::vector<std::string>& arguments, const std::string& folder,
                           int timeoutSeconds = 60, ProgramStreams streams = ProgramStreams::Pipes);

// Starts the converter with `arguments` in `folder`, to be waited for by
// the caller; `streams` and `terminalColumns` as for `RunningProcess`.
std::unique_ptr<RunningProcess> StartConverter(const std::vector<std::string>& arguments,
                                               const std::string& folder,
                                               ProgramStreams streams = ProgramStreams::Pipes,
                                               unsigned short terminalColumns = 0);

// What the converter says when a run fails, as it says it.
inline constexpr const char* openFailed = texts::openFailed;
inline constexpr const char* createFailed = texts::createFailed;
inline constexpr const char* writeFailed = texts::writeFailed;
inline constexpr char interrupted[] = "Interrupted; nothing was written.\n";
// The JPEG library's own message for a write of its destination that fails,
// which it prints on standard error before the run fails.
inline constexpr char jpegWriteFailed[] = "Output file write error --- out of disk space?";

// Ends with `ending`.
bool EndsWith(const std::string& text, const std::string& ending);

}  // namespace tallowick::testing
