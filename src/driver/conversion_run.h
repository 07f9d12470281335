// One conversion from start-up to teardown, on the main thread.
#pragma once

namespace tallowick {

// Exit statuses of the converter.
inline constexpr int exitConverted = 0;  // complete conversion, or usage without arguments
inline constexpr int exitFailed = 1;     // a failure message was printed
inline constexpr int exitBadArguments = 2;

// Runs the converter on the process's argument vector with the JPEG library
// found by `jpegLibraryName`; gives the exit status.
int RunConversion(int argumentCount, const char* const* arguments, const char* jpegLibraryName);

}  // namespace tallowick
