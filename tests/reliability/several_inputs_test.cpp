// Several inputs on one command line: each converted in turn with the same
// switches, its messages under a line that names it, the status 0 only when
// all were converted; an interruption removes what the input under way has
// written and leaves the finished ones.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ProcessResult;

// The messages of a complete conversion of a one-second clip at /f:10.
const std::string convertedLines = std::string(texts::proceeding) +
                                   "Current position: 0:00\n"
                                   "Thumbnail saved at 0:00 1 frame.\n" +
                                   testing::DoneAndExiting();

// Runs the same pair in both orders, so the missing file once follows the good one and once comes
// before it. A converter that stopped at the first failure would pass the first case and fail the
// second, where good.mp4 comes last.
TEST(SeveralInputsTest, OneThatFailsLeavesTheOthersConverted) {
  const struct {
    std::vector<std::string> inputs;
    std::string standardOutput;
  } cases[] = {
      {{"good.mp4", "missing.mp4"},
       "[1/2] good.mp4\n" + convertedLines + "[2/2] missing.mp4\n" + texts::openFailed},
      {{"missing.mp4", "good.mp4"},
       "[1/2] missing.mp4\n" + std::string(texts::openFailed) + "[2/2] good.mp4\n" +
           convertedLines},
  };
  // The folder is made anew for each order, so a movie left by the first run cannot satisfy the
  // checks of the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs.front());
    testing::TemporaryFolder work;
    ASSERT_TRUE(testing::MakeSmallClip(work.File("good.mp4"), 1));
    std::vector<std::string> arguments = c.inputs;
    // This rate has to stay in step with convertedLines and with the ChunkParametersFor(10) below,
    // which both assume it.
    arguments.push_back("/f:10");
    const ProcessResult run = testing::RunConverter(arguments, work.path());
    // One converted input is not enough for 0: a single failure among the two makes the status 1.
    ASSERT_TRUE(testing::EndedWithStatus(run, 1));
    EXPECT_EQ(run.standardOutput, c.standardOutput);
    EXPECT_EQ(run.standardError,
              "tallowick: missing.mp4: no such file\n"
              "tallowick: 1 of 2 inputs converted; failed: missing.mp4\n");
    EXPECT_EQ(testing::CheckMovie(work.File("good.MOV"), ChunkParametersFor(10)).problem, "");
    // The exact listing also shows that the missing input left no movie or thumbnail behind.
    EXPECT_EQ(testing::FolderEntries(work.path()),
              (std::vector<std::string>{"good.JPG", "good.MOV", "good.mp4"}));
  }
}

// Interrupts the run during the second of three inputs, so that one is finished, one under way and
// one not begun when the signal arrives.
TEST(SeveralInputsTest, AnInterruptionKeepsTheInputsConvertedBefore) {
  testing::TemporaryFolder work;
  ASSERT_TRUE(testing::MakeSmallClip(work.File("first.mp4"), 1));
  // Ten seconds rather than one, to keep this conversion going while the signal is on its way;
  // were it to finish first, the closing message would name other files.
  ASSERT_TRUE(testing::MakeSmallClip(work.File("second.mp4"), 10));
  ASSERT_TRUE(testing::MakeSmallClip(work.File("third.mp4"), 1));
  // A folder of its own for the output lets the listing below hold movies and thumbnails only,
  // without the inputs.
  ASSERT_EQ(mkdir(work.File("out").c_str(), 0755), 0);

  const int slowdown = testing::SlowdownFactor();
  auto process = testing::StartConverter(
      {"first.mp4", "second.mp4", "third.mp4", "/o:out", "/w:1280", "/h:960"}, work.path());
  // The second is under way, both its temporaries made.
  ASSERT_TRUE(process->WaitForOutput("[2/3] second.mp4\n" + std::string(texts::proceeding) +
                                         "Current position: 0:00\n"
                                         "Thumbnail saved at",
                                     std::chrono::seconds(60 * slowdown)))
      << process->Finish(std::chrono::seconds(0)).standardOutput;
  // Sent only after the wait above has seen the second input's messages; sooner, it could hit the
  // first conversion and nothing would be kept.
  process->Signal(SIGINT);
  const ProcessResult run = process->Finish(std::chrono::seconds(10 * slowdown));
  // The shell's convention for an end by signal: SIGINT is 2, so the status is 130.
  ASSERT_TRUE(testing::EndedWithStatus(run, 128 + SIGINT));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput,
                                "Interrupted; converted and kept: first.mp4; not written: "
                                "second.mp4, third.mp4.\n"))
      << run.standardOutput;
  EXPECT_EQ(run.standardOutput.find("[3/3]"), std::string::npos) << run.standardOutput;
  // Neither a finished file nor a temporary of second.mp4 may remain here.
  EXPECT_EQ(testing::FolderEntries(work.File("out")),
            (std::vector<std::string>{"first.JPG", "first.MOV"}));
  // No /f switch was given, so the movie is checked at 30 frames a second.
  EXPECT_EQ(testing::CheckMovie(work.File("out/first.MOV"), ChunkParametersFor(30)).problem, "");
}

}  // namespace
}  // namespace tallowick
