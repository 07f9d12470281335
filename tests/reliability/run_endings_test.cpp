// Every way a run can end, with the movie and the thumbnail of an earlier run
// in place: afterwards the final names hold either the new complete outputs
// or the old ones byte for byte, and the folder holds nothing else, except
// the temporaries of a run killed outright, which the next run takes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/case_names.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/small_disk.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::createFailed;
using testing::interrupted;
using testing::openFailed;
using testing::pageBytes;
using testing::Pages;
using testing::ProcessResult;
using testing::writeFailed;

enum class Place { Folder, ReadOnlyDisk, FullDisk };
enum class Input { ShortClip, LongClip, Damaged };
enum class Ending { Complete, Failed, Interrupted, Killed };

struct EndingCase {
  const char* description;
  Place place;
  Input input;
  std::vector<std::string> switches;
  int signal;  // sent once the run is under way; 0 for none
  Ending ending;
  // Failed: the message on standard output.
  const char* message;
  // FullDisk: the room beside the input and the old outputs, in pages; 0 for
  // all that the new outputs take but one page.
  size_t roomPages;
};

std::ostream& operator<<(std::ostream& stream, const EndingCase& c) {
  return stream << c.description;
}

// A 12-megapixel movie from a ten-second clip takes seconds to write, well
// beyond the first frame, after which the signal comes.
const std::vector<std::string> bigPictures = {"/w:4000", "/h:3000"};

const EndingCase endingCases[] = {
    {"success", Place::Folder, Input::ShortClip, {}, 0, Ending::Complete, "", 0},
    {"open failure", Place::Folder, Input::Damaged, {}, 0, Ending::Failed, openFailed, 0},
    {"create failure",
     Place::ReadOnlyDisk,
     Input::ShortClip,
     {},
     0,
     Ending::Failed,
     createFailed,
     0},
    {"disk full at the first pictures",
     Place::FullDisk,
     Input::ShortClip,
     {},
     0,
     Ending::Failed,
     writeFailed,
     1},
    {"disk full at the end of the movie",
     Place::FullDisk,
     Input::ShortClip,
     {"/t:-1"},
     0,
     Ending::Failed,
     writeFailed,
     0},
    {"SIGINT", Place::Folder, Input::LongClip, bigPictures, SIGINT, Ending::Interrupted, "", 0},
    {"SIGTERM", Place::Folder, Input::LongClip, bigPictures, SIGTERM, Ending::Interrupted, "", 0},
    {"SIGHUP", Place::Folder, Input::LongClip, bigPictures, SIGHUP, Ending::Interrupted, "", 0},
    {"SIGKILL", Place::Folder, Input::LongClip, bigPictures, SIGKILL, Ending::Killed, "", 0},
};

const std::vector<uint8_t> oldMovie(9000, 0x4D);
const std::vector<uint8_t> oldThumbnail(5000, 0x4A);
const std::vector<std::string> finalEntries = {"clip.JPG", "clip.MOV", "clip.mp4"};

void ExpectNewOutputs(const std::string& folder) {
  EXPECT_EQ(testing::CheckMovie(folder + "/clip.MOV", ChunkParametersFor(30)).problem, "");
  EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(folder + "/clip.JPG")));
}

void ExpectOldOutputs(const std::string& folder) {
  EXPECT_EQ(testing::ReadFileBytes(folder + "/clip.MOV"), oldMovie);
  EXPECT_EQ(testing::ReadFileBytes(folder + "/clip.JPG"), oldThumbnail);
}

class RunEndingTest : public ::testing::TestWithParam<EndingCase> {
 protected:
  // Each input is made when a case first needs it and kept for the rest of
  // the test program: ctest runs every case in a program of its own, and a
  // case on a disk of its own in a copy of it, in its mount namespace.
  static const std::vector<uint8_t>& InputBytes(Input input) {
    static testing::TemporaryFolder folder;
    switch (input) {
      case Input::ShortClip: {
        static const std::vector<uint8_t> clip =
            testing::SmallClipBytes(folder.File("short.mp4"), 2);
        return clip;
      }
      case Input::LongClip: {
        static const std::vector<uint8_t> clip =
            testing::SmallClipBytes(folder.File("long.mp4"), 10);
        return clip;
      }
      case Input::Damaged:
        break;
    }
    static const std::vector<uint8_t> damaged = [] {
      std::vector<uint8_t> bytes;
      for (size_t index = 0; index < 20000; ++index) {
        bytes.push_back(static_cast<uint8_t>(index * 7919 % 251));
      }
      return bytes;
    }();
    return damaged;
  }

  // What the short clip's outputs take with the blank thumbnail, in pages;
  // 0 when they cannot be made.
  static size_t OutputPages() {
    testing::TemporaryFolder folder;
    testing::WriteFileBytes(folder.File("clip.mp4"), InputBytes(Input::ShortClip));
    const ProcessResult whole = testing::RunConverter({"clip.mp4", "/t:-1"}, folder.path());
    const ::testing::AssertionResult ended = testing::EndedWithStatus(whole, 0);
    EXPECT_TRUE(ended);
    if (!ended) return 0;
    return Pages(testing::ReadFileBytes(folder.File("clip.MOV")).size()) +
           Pages(testing::ReadFileBytes(folder.File("clip.JPG")).size());
  }
};

TEST_P(RunEndingTest, LeavesTheNewOutputsOrTheOldOnes) {
  const EndingCase& c = GetParam();
  if (c.place != Place::Folder) TALLOWICK_IN_OWN_MOUNT_NAMESPACE();
  const std::vector<uint8_t>& input = InputBytes(c.input);
  ASSERT_FALSE(input.empty());

  testing::TemporaryFolder work;
  std::unique_ptr<testing::SmallDisk> disk;
  std::string folder = work.path();
  // Permissions do not stop root: a file system mounted read-only does.
  const bool lockedByPermissions = c.place == Place::ReadOnlyDisk && geteuid() != 0;
  if (c.place != Place::Folder && !lockedByPermissions) {
    size_t room = c.place == Place::ReadOnlyDisk ? 16 : c.roomPages;
    if (room == 0) {
      const size_t outputPages = OutputPages();
      ASSERT_GT(outputPages, 1u);
      room = outputPages - 1;
    }
    disk = std::make_unique<testing::SmallDisk>(
        (Pages(input.size()) + Pages(oldMovie.size()) + Pages(oldThumbnail.size()) + room) *
        pageBytes);
    if (!disk->mounted()) GTEST_SKIP() << disk->reason();
    folder = disk->path();
  }
  testing::WriteFileBytes(folder + "/clip.mp4", input);
  testing::WriteFileBytes(folder + "/clip.MOV", oldMovie);
  testing::WriteFileBytes(folder + "/clip.JPG", oldThumbnail);
  if (lockedByPermissions) {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  } else if (c.place == Place::ReadOnlyDisk) {
    ASSERT_TRUE(disk->MakeReadOnly());
  }

  std::vector<std::string> arguments = {"clip.mp4"};
  arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
  ProcessResult run;
  if (c.signal == 0) {
    run = testing::RunConverter(arguments, folder);
  } else {
    const int slowdown = testing::SlowdownFactor();
    auto process = testing::StartConverter(arguments, folder);
    // Under way: the first frame is made and the thumbnail written from it,
    // so that both outputs have their temporaries.
    ASSERT_TRUE(process->WaitForOutput("Thumbnail saved at", std::chrono::seconds(60 * slowdown)))
        << process->Finish(std::chrono::seconds(0)).standardOutput;
    process->Signal(c.signal);
    // Ends at once; the limit only tells a run that goes on from one that
    // has ended.
    run = process->Finish(std::chrono::seconds(10 * slowdown));
  }
  ASSERT_FALSE(run.timedOut) << "still running";
  EXPECT_FALSE(testing::HasSanitizerReport(run.standardError)) << run.standardError;
  EXPECT_EQ(testing::ReadFileBytes(folder + "/clip.mp4"), input) << "the input was changed";

  switch (c.ending) {
    case Ending::Complete:
      ASSERT_TRUE(testing::EndedWithStatus(run, 0));
      EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()))
          << run.standardOutput;
      ExpectNewOutputs(folder);
      break;
    case Ending::Failed: {
      ASSERT_TRUE(testing::EndedWithStatus(run, 1));
      EXPECT_TRUE(testing::EndsWith(run.standardOutput, c.message))
          << run.standardOutput << run.standardError;
      EXPECT_EQ(run.standardOutput.find("Done."), std::string::npos) << run.standardOutput;
      ExpectOldOutputs(folder);
      break;
    }
    case Ending::Interrupted:
      ASSERT_TRUE(testing::EndedWithStatus(run, 128 + c.signal));
      EXPECT_TRUE(testing::EndsWith(run.standardOutput, interrupted)) << run.standardOutput;
      ExpectOldOutputs(folder);
      break;
    case Ending::Killed:
      EXPECT_FALSE(run.exited);
      EXPECT_EQ(run.signal, SIGKILL);
      ExpectOldOutputs(folder);
      break;
  }

  if (c.ending != Ending::Killed) {
    EXPECT_EQ(testing::FolderEntries(folder), finalEntries);
    return;
  }
  // Left by the killed run, named after the outputs; the next run for the
  // same outputs removes them.
  std::vector<std::string> left = testing::FolderEntries(folder);
  EXPECT_GT(left.size(), finalEntries.size());
  for (const std::string& name : left) {
    const bool expected =
        std::find(finalEntries.begin(), finalEntries.end(), name) != finalEntries.end() ||
        name.rfind(".clip.MOV.tallowick-", 0) == 0 || name.rfind(".clip.JPG.tallowick-", 0) == 0;
    EXPECT_TRUE(expected) << name;
  }
  const ProcessResult next = testing::RunConverter({"clip.mp4"}, folder);
  ASSERT_TRUE(testing::EndedWithStatus(next, 0));
  EXPECT_EQ(testing::FolderEntries(folder), finalEntries);
  ExpectNewOutputs(folder);
}

INSTANTIATE_TEST_SUITE_P(Endings, RunEndingTest, ::testing::ValuesIn(endingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           return testing::CaseName(info.param.description);
                         });

}  // namespace
}  // namespace tallowick
