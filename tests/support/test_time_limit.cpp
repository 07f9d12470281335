// The time limit of each test, in every test program: `make test` runs the
// tests of a suite several to a process (cmake/TallowickTests.cmake), where
// ctest's limit covers the whole process, so each test is given its own
// here. A test still running after its limit ends the program with a line
// that names it (and ctest then reports the program failed).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tallowick::testing {
namespace {

// As ctest's limit on a test run alone (cmake/TallowickTests.cmake).
constexpr unsigned limitSeconds = 300;

// What the signal handler writes, made before the test starts.
char overTime[512];
size_t overTimeLength = 0;

void EndOverTime(int) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, overTime, overTimeLength);
  _exit(1);
}

class TestTimeLimit : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::string line = "\n" + std::string(test.test_suite_name()) + "." + test.name() +
                             " ran longer than its limit of " + std::to_string(limitSeconds) +
                             " seconds\n";
    overTimeLength = std::min(line.size(), sizeof overTime);
    std::memcpy(overTime, line.data(), overTimeLength);
    signal(SIGALRM, EndOverTime);
    alarm(limitSeconds);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }
};

// Before main, so before GoogleTest runs a test.
[[maybe_unused]] const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestTimeLimit);
  return true;
}();

}  // namespace
}  // namespace tallowick::testing
