// The failure message of a run, and the line on standard error that
// follows it: which file it concerns and why, in a few words.
#pragma once

#include <string>

#include "common/replaceable_output.h"
#include "common/resource_shortage.h"
#include "common/status.h"
#include "driver/conversion_settings.h"

namespace tallowick {

// A failure as the run tells it: the failure message on standard output
// (one of console_texts.h), then on standard error the file it concerns
// and why.
struct FailureReport {
  const char* message;
  std::string path;
  std::string cause;
};
// How the run of `settings` tells `status`, which is not ok.
FailureReport ReportOf(const Status& status, const ConversionSettings& settings);

// Prints "tallowick: PATH: CAUSE" and a line break on standard error.
void PrintFailureReason(const std::string& path, const std::string& cause);

// Why an output cannot be put under its final name `path` (`verdict` is not
// `Allowed`; `error` is the system's error number for `NotReachable`).
std::string RefusalCause(ReplaceVerdict verdict, int error, const std::string& path);
// Why the last part of `path` can be no name in its folder: it has more
// bytes than the folder's file system takes (`ReplaceVerdict::TooLong`).
std::string NameTooLongCause(const std::string& path);
// Why an output could not be created in its folder, from the system's error
// number.
std::string CreationFailureCause(int error);
// Why an output could not be written, from the system's error number; 0 for
// a failure that the system did not report.
std::string WriteFailureCause(int error);
// What the run lacked (`shortage` is not `none`).
std::string ShortageCause(ResourceShortage shortage);

}  // namespace tallowick
