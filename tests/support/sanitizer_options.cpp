#include "support/sanitizer_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

#define TALLOWICK_TEXT_OF(value) #value
#define TALLOWICK_TEXT(value) TALLOWICK_TEXT_OF(value)

namespace tallowick::testing {
namespace {

// Literals: the sanitizers read them before the program has started.
constexpr char stopOnReport[] = "exitcode=" TALLOWICK_TEXT(TALLOWICK_SANITIZER_EXIT_STATUS);
// FFmpeg's libraries are not instrumented: the suppressions keep
// ThreadSanitizer from reporting the hand-overs between their own threads.
// The converter's interruption watcher lives until the process ends, so
// ThreadSanitizer's wait at exit for threads still running (a second by
// default) would be spent at the end of every run: it is not waited.
constexpr char threadOptions[] = "exitcode=" TALLOWICK_TEXT(
    TALLOWICK_SANITIZER_EXIT_STATUS) ":atexit_sleep_ms=0:suppressions=" TALLOWICK_THREAD_SANITIZER_SUPPRESSIONS;

const struct {
  const char* name;
  const char* options;
} sanitizerVariables[] = {
    {"ASAN_OPTIONS", stopOnReport},
    {"UBSAN_OPTIONS", stopOnReport},
    {"LSAN_OPTIONS", stopOnReport},
    {"TSAN_OPTIONS", threadOptions},
};

}  // namespace

std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool sanitizer = false;
    for (const auto& variable : sanitizerVariables) {
      const size_t length = std::strlen(variable.name);
      sanitizer = sanitizer ||
                  (std::strncmp(*entry, variable.name, length) == 0 && (*entry)[length] == '=');
    }
    if (!sanitizer) environment.push_back(*entry);
  }
  for (const auto& variable : sanitizerVariables) {
    std::string value = variable.options;
    const char* given = std::getenv(variable.name);
    if (given != nullptr && *given != '\0') value += std::string(":") + given;
    environment.push_back(std::string(variable.name) + "=" + value);
  }
  return environment;
}

}  // namespace tallowick::testing

// The same options for the test program itself, which its environment
// overrides. A build without the sanitizer never calls its function.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return tallowick::testing::stopOnReport;
}
__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return tallowick::testing::stopOnReport;
}
__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return tallowick::testing::stopOnReport;
}
__attribute__((visibility("default"), used)) const char* __tsan_default_options() {
  return tallowick::testing::threadOptions;
}
}
