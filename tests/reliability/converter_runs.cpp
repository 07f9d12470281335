/*
 * Puts the converter's path before the given arguments and either runs that command to its end
 * within a time limit or hands the running process to the caller. The limit is stretched for
 * sanitizer builds.
 */
#include "converter_runs.h"

#include <string_view>

namespace tallowick::testing {

// The view makes the comparison go by characters; on bare pointers it would compare addresses.
bool BuiltWithSanitizer() { return std::string_view(sanitizerName) != ""; }

bool BuiltWithThreadSanitizer() { return std::string_view(sanitizerName) == "thread"; }

// ThreadSanitizer is asked about first, since the other check holds for it too: 60 s become 480 s,
// not 240 s.
int SlowdownFactor() { return BuiltWithThreadSanitizer() ? 8 : BuiltWithSanitizer() ? 4 : 1; }

namespace {

std::vector<std::string> ConverterCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {ConverterPath()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace

ProcessResult RunConverter(const std::vector<std::string>& arguments, const std::string& folder,
                           int timeoutSeconds, ProgramStreams streams) {
  RunningProcess process(ConverterCommand(arguments), folder, streams);
  return process.Finish(std::chrono::seconds(timeoutSeconds * SlowdownFactor()));
}

std::unique_ptr<RunningProcess> StartConverter(const std::vector<std::string>& arguments,
                                               const std::string& folder, ProgramStreams streams,
                                               unsigned short terminalColumns) {
  return std::make_unique<RunningProcess>(ConverterCommand(arguments), folder, streams,
                                          terminalColumns);
}

// The size check comes first because the subtraction would wrap around for a shorter text.
bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace tallowick::testing
