// The failure message of a run, and the line on standard error that
// follows it: which file it concerns and why, in a few words.
#pragma once

#include <string>

#include "common/status.h"
#include "common/threads/resource_shortage.h"
#include "driver/command_line/conversion_settings.h"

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

// What the run lacked (`shortage` is not `none`).
std::string ShortageCause(ResourceShortage shortage);

}  // namespace tallowick
