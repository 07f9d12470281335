#include "support/own_mount_namespace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tallowick::testing {
namespace {

// Set for the copy of the test program that runs in the namespace.
constexpr char insideMark[] = "TALLOWICK_OWN_MOUNT_NAMESPACE";

std::string WithoutTrailingNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// How the namespaces are made: the unshare command that starts its
// arguments in them, empty when none can be made here, with `why` then.
// Root mounts without a user namespace of its own, where it may.
struct Unsharing {
  std::vector<std::string> command;
  std::string why;
};

const Unsharing& HowToUnshare() {
  static const Unsharing unsharing = [] {
    std::vector<std::vector<std::string>> candidates;
    if (geteuid() == 0) candidates.push_back({"unshare", "--mount"});
    candidates.push_back({"unshare", "--user", "--map-root-user", "--mount"});
    Unsharing found;
    for (const std::vector<std::string>& candidate : candidates) {
      std::vector<std::string> probe = candidate;
      probe.push_back("true");
      const ProcessResult run = RunProcess(probe, "", 30);
      if (run.exited && run.exitStatus == 0) return Unsharing{candidate, ""};
      if (run.exited && run.exitStatus == 127 && run.standardError.empty()) {
        found.why = "the unshare tool (util-linux) is missing";
      } else {
        found.why =
            "no mount namespace can be made here: " +
            WithoutTrailingNewlines(run.standardError.empty() ? "unshare ended with status " +
                                                                    std::to_string(run.exitStatus)
                                                              : run.standardError);
      }
    }
    return found;
  }();
  return unsharing;
}

std::string ThisProgram() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : "";
}

// What GoogleTest printed as the reason for a skip, between its "Skipped"
// line and the line that names the skipped test.
std::string SkipReason(const std::string& output, const std::string& skippedLine) {
  const std::string head = "Skipped\n";
  const size_t start = output.find(head);
  const size_t end = output.find(skippedLine);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return WithoutTrailingNewlines(output.substr(start + head.size(), end - start - head.size()));
}

}  // namespace

bool InOwnMountNamespace() {
  const char* mark = std::getenv(insideMark);
  return mark != nullptr && std::string(mark) == "1";
}

const std::string& WhyNoOwnMountNamespace() { return HowToUnshare().why; }

void RunCurrentTestInOwnMountNamespace() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  std::vector<std::string> command = HowToUnshare().command;
  // The one test alone, whatever shard of the suite this program runs.
  command.insert(command.end(), {"env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
                                 std::string(insideMark) + "=1", ThisProgram(),
                                 "--gtest_filter=" + name, "--gtest_color=no"});
  // The limit only tells a copy that hangs from one that has ended: the
  // test's own time limit (test_time_limit.cpp) stops it before.
  const ProcessResult run = RunProcess(command, "", 3600);
  const std::string& output = run.standardOutput;
  const bool passed = output.find("[       OK ] " + name + " (") != std::string::npos;
  const std::string skippedLine = "[  SKIPPED ] " + name + " (";
  const bool skipped = output.find(skippedLine) != std::string::npos;
  if (run.exited && run.exitStatus == 0 && passed) {
    // Counted by the test summary of `make test`.
    std::printf("Ran in a mount namespace of its own.\n");
    return;
  }
  if (run.exited && run.exitStatus == 0 && skipped) {
    GTEST_SKIP() << SkipReason(output, skippedLine);
  }
  ADD_FAILURE() << "In a mount namespace of its own, the test "
                << (run.exited ? "ended with status " + std::to_string(run.exitStatus)
                               : "ended by signal " + std::to_string(run.signal))
                << ":\n"
                << output << run.standardError;
}

}  // namespace tallowick::testing
