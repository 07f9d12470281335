// How a program that a test started ended, judged in one place for every
// test: by itself, with the status the test expects of it, and without a
// sanitizer's report on its standard error.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/process_runner.h"

namespace tallowick::testing {

// Whether `standardError` holds a report of AddressSanitizer,
// UndefinedBehaviorSanitizer, LeakSanitizer or ThreadSanitizer.
bool HasSanitizerReport(const std::string& standardError);

// Success when `run` ended by itself before its time limit, with `status`,
// and with no sanitizer report on its standard error; otherwise a failure
// that says how it ended instead, followed by the ends of both outputs.
// `status` is one of the program's own: never the sanitizers' exit status.
::testing::AssertionResult EndedWithStatus(const ProcessResult& run, int status);

}  // namespace tallowick::testing
