// The progress line on a terminal: drawn in place on standard error while
// the input is decoded, never glued to a line of the converter's own, erased
// at the end; and nothing of it when standard error is no terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "converter_runs.h"
#include "media_files.h"
#include "support/console_lines.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ProcessResult;
using testing::ProgramStreams;

constexpr char erase[] = "\r\x1b[J";

// Every drawing of the line in `terminal`: "\r", the text, an erase to the
// end of the screen, and "\r" again.
std::vector<std::string> Drawings(const std::string& terminal) {
  static const std::regex drawing("\r([^\r\n\x1b]+)\x1b\\[J\r");
  std::vector<std::string> texts;
  for (auto match = std::sregex_iterator(terminal.begin(), terminal.end(), drawing);
       match != std::sregex_iterator(); ++match) {
    texts.push_back((*match)[1].str());
  }
  return texts;
}

class ProgressLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new testing::TemporaryFolder;
    made = testing::MakeSmallClip(folder->File("clip.mp4"), 12, "320x240", "30");
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  // A conversion long enough for several drawings: to large pictures, or,
  // from a converter built with a sanitizer (many times slower), to the
  // default size. With `large` false, to the default size in every build:
  // for a run that is to draw nothing at all, whose first drawing would
  // come as soon as decoding begins.
  static std::vector<std::string> LongerRun(std::vector<std::string> arguments, bool large = true) {
    if (large && !testing::BuiltWithSanitizer()) {
      arguments.insert(arguments.end(), {"/w:1280", "/h:960"});
    }
    return arguments;
  }
  static ProcessResult Convert(ProgramStreams streams, bool large = true) {
    return testing::RunConverter(LongerRun({"clip.mp4", "/q:95"}, large), folder->path(), 120,
                                 streams);
  }

  static testing::TemporaryFolder* folder;
  static bool made;
};

testing::TemporaryFolder* ProgressLineTest::folder = nullptr;
bool ProgressLineTest::made = false;

TEST_F(ProgressLineTest, DrawnInPlaceOnATerminalAndErasedAtTheEnd) {
  ASSERT_TRUE(made);
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult run = Convert(ProgramStreams::ErrorToTerminal);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput;
  EXPECT_FALSE(testing::HasSanitizerReport(run.standardError)) << run.standardError;

  // Standard output is a pipe: the run's own lines as always.
  EXPECT_EQ(
      run.standardOutput.rfind(std::string(texts::proceeding) + "Current position: 0:00\n", 0), 0u)
      << run.standardOutput;
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()))
      << run.standardOutput;
  EXPECT_EQ(run.standardOutput.find_first_of("\r\x1b"), std::string::npos);

  const std::string& terminal = run.standardError;
  const std::vector<std::string> drawings = Drawings(terminal);
  ASSERT_FALSE(drawings.empty()) << terminal;
  // The first is drawn as soon as decoding begins.
  EXPECT_EQ(drawings.front(), "0:00 / 0:12 (0%), 0:00 taken");
  static const std::regex text(
      "([0-9]+):([0-9]{2}) / 0:12 \\(([0-9]+)%\\), [0-9]+:[0-9]{2} taken"
      "(, about [0-9]+:[0-9]{2} left)?");
  int lastPerCent = 0;
  for (const std::string& drawn : drawings) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(drawn, parts, text)) << drawn;
    const int perCent = std::stoi(parts[3].str());
    EXPECT_GE(perCent, lastPerCent) << drawn;
    EXPECT_LE(perCent, 100) << drawn;
    lastPerCent = perCent;
  }
  // At most ten drawings a second.
  const double seconds = std::chrono::duration<double>(took).count();
  EXPECT_LE(static_cast<double>(drawings.size()), seconds * 10 + 1) << seconds << " s";
  // Erased once the decoding is over, and nothing behind it.
  EXPECT_TRUE(testing::EndsWith(terminal, erase)) << terminal;
  EXPECT_EQ(terminal.find('\n'), std::string::npos) << terminal;
}

TEST_F(ProgressLineTest, NoLineOfTheRunIsWrittenBehindTheProgress) {
  ASSERT_TRUE(made);
  const ProcessResult run = Convert(ProgramStreams::BothToTerminal);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, 0);
  const std::string& terminal = run.standardError;
  ASSERT_FALSE(Drawings(terminal).empty()) << terminal;
  // Each of the run's lines starts a line of its own: after a line break,
  // or after the progress line was erased.
  size_t lines = 0;
  for (const char* line : {"Current position: ", "Thumbnail saved", texts::done, texts::exiting}) {
    for (size_t at = terminal.find(line); at != std::string::npos;
         at = terminal.find(line, at + 1)) {
      ++lines;
      const bool ownLine = (at >= 1 && terminal.compare(at - 1, 1, "\n") == 0) ||
                           (at >= 4 && terminal.compare(at - 4, 4, erase) == 0);
      EXPECT_TRUE(ownLine) << line << " at " << at << " in " << terminal;
    }
  }
  EXPECT_GE(lines, 5u) << terminal;
  EXPECT_TRUE(testing::EndsWith(terminal, testing::DoneAndExiting())) << terminal;
}

// Each drawing fits the terminal as it is at the time: at 40 columns with
// the time left, and narrower once the terminal is made narrower.
TEST_F(ProgressLineTest, FitsTheTerminalAndFollowsItsWidth) {
  ASSERT_TRUE(made);
  constexpr unsigned short wide = 40;
  constexpr unsigned short narrow = 16;
  // Twice the frames, so that the run goes on long enough after a third of
  // the way for drawings at the narrower width with an estimate of the time
  // left.
  const std::vector<std::string> arguments = LongerRun({"clip.mp4", "/q:95", "/f:60"});
  const int slowdown = testing::SlowdownFactor();
  auto process =
      testing::StartConverter(arguments, folder->path(), ProgramStreams::ErrorToTerminal, wide);
  // A third of the way.
  ASSERT_TRUE(
      process->WaitForOutput("Current position: 0:05\n", std::chrono::seconds(60 * slowdown)))
      << process->Finish(std::chrono::seconds(0)).standardOutput;
  process->SetTerminalColumns(narrow);
  const ProcessResult run = process->Finish(std::chrono::seconds(60 * slowdown));
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, 0) << run.standardOutput;
  EXPECT_FALSE(testing::HasSanitizerReport(run.standardError)) << run.standardError;

  const std::vector<std::string> drawings = Drawings(run.standardError);
  ASSERT_GE(drawings.size(), 2u) << run.standardError;
  // Only these forms, the time left kept wherever there is one.
  static const std::regex text(
      "(([0-9]+:[0-9]{2} / 0:12 \\()?[0-9]+%\\)?(, [0-9]+:[0-9]{2} taken)?)?"
      "((, )?(about )?[0-9]+:[0-9]{2} left)?");
  size_t widest = 0;
  for (const std::string& drawn : drawings) {
    EXPECT_TRUE(std::regex_match(drawn, text)) << drawn;
    EXPECT_LT(drawn.size(), wide) << drawn;
    widest = std::max(widest, drawn.size());
  }
  EXPECT_GE(widest, narrow) << "no drawing took the wider terminal";
  EXPECT_LT(drawings.back().size(), narrow) << drawings.back();
  EXPECT_TRUE(testing::EndsWith(drawings.back(), " left")) << drawings.back();
  EXPECT_TRUE(testing::EndsWith(run.standardError, erase)) << run.standardError;
}

TEST_F(ProgressLineTest, NothingOfItThroughAPipe) {
  ASSERT_TRUE(made);
  const ProcessResult run = Convert(ProgramStreams::Pipes, false);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()));
  EXPECT_EQ(run.standardOutput.find_first_of("\r\x1b"), std::string::npos);
  if (!testing::BuiltWithSanitizer()) {
    EXPECT_EQ(run.standardError, "");
  }
  EXPECT_EQ(run.standardError.find_first_of("\r\x1b"), std::string::npos) << run.standardError;
}

}  // namespace
}  // namespace tallowick
