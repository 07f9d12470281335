// Outputs that cannot be written: a disk that fills up on the way, a folder
// that takes no new file, outputs whose paths are folders, and an input that
// is a folder. Each ends with its message and a failure status, never with
// "Done.", never by a signal, and the input stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/small_disk.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::createFailed;
using testing::jpegWriteFailed;
using testing::openFailed;
using testing::pageBytes;
using testing::Pages;
using testing::ProcessResult;
using testing::writeFailed;

// The length of the clips: the converter makes a movie of 60 frames of
// 320 x 240 from them.
constexpr double clipSeconds = 2;

void ExpectCleanFailure(const ProcessResult& run) {
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput.find("Done."), std::string::npos) << run.standardOutput;
}

TEST(FullDiskTest, EachPlaceOfFillingUpFailsWithAMessage) {
  TALLOWICK_IN_OWN_MOUNT_NAMESPACE();
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), clipSeconds);
  ASSERT_FALSE(clip.empty());
  // What the outputs take on a disk with room to spare.
  const std::string spare = work.File("clip.mp4");
  testing::WriteFileBytes(spare, clip);
  const ProcessResult whole = testing::RunConverter({spare}, work.path());
  ASSERT_TRUE(testing::EndedWithStatus(whole, 0));
  const size_t thumbnailPages = Pages(testing::ReadFileBytes(work.File("clip.JPG")).size());
  const size_t moviePages = Pages(testing::ReadFileBytes(work.File("clip.MOV")).size());

  // Room left beside the input: for the head of the movie only, for the
  // thumbnail and a little of the first chunk, for half of the movie, for
  // all of it but its last page. With the blank thumbnail written after the
  // run instead, the room is meant to give out at that thumbnail, and then
  // within the header.
  const struct {
    size_t pages;
    const char* thumbnailTime;
  } rooms[] = {
      {1, "/t:0"},
      {thumbnailPages + 1, "/t:0"},
      {thumbnailPages + moviePages / 2, "/t:0"},
      {thumbnailPages + moviePages - 1, "/t:0"},
      {moviePages - 1, "/t:-1"},
      {moviePages, "/t:-1"},
  };
  for (const auto& room : rooms) {
    SCOPED_TRACE(std::string(room.thumbnailTime) + ", room for " + std::to_string(room.pages) +
                 " pages");
    testing::SmallDisk disk((Pages(clip.size()) + room.pages) * pageBytes);
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    const std::string input = disk.File("clip.mp4");
    testing::WriteFileBytes(input, clip);

    const ProcessResult run = testing::RunConverter({room.thumbnailTime, input}, disk.path());
    ExpectCleanFailure(run);
    EXPECT_TRUE(testing::EndsWith(run.standardOutput, writeFailed))
        << run.standardOutput << run.standardError;
    // Then which file and why, from the failed write itself.
    const std::string why = ": cannot be written (No space left on device)\n";
    const bool toldWhy =
        run.standardError.find("tallowick: " + disk.File("clip.MOV") + why) != std::string::npos ||
        run.standardError.find("tallowick: " + disk.File("clip.JPG") + why) != std::string::npos;
    EXPECT_TRUE(toldWhy) << run.standardError;
    EXPECT_EQ(testing::ReadFileBytes(input), clip) << "the input was changed";
  }
}

// A thumbnail that fills the disk while the JPEG library writes it fails
// its input as a movie that fills it does: the run's message, the library's
// own line and the reason on standard error, nothing of that input left;
// and the next input is converted.
TEST(FullDiskTest, AThumbnailThatFillsTheDiskFailsItsInputAndTheNextGoesOn) {
  TALLOWICK_IN_OWN_MOUNT_NAMESPACE();
  testing::TemporaryFolder work;
  // Noise makes a thumbnail far larger than the whole movie of black.
  ASSERT_TRUE(
      testing::MakeMedia({"-f", "lavfi", "-i",
                          "nullsrc=s=640x480:r=5:d=0.4,geq=random(1)*255:128:128", "-c:v", "ffv1"},
                         work.File("noise.mkv")));
  ASSERT_TRUE(
      testing::MakeMedia({"-f", "lavfi", "-i", "color=c=black:s=640x480:r=5:d=0.4", "-c:v", "ffv1"},
                         work.File("black.mkv")));
  const std::vector<std::string> switches = {"/w:640", "/h:480", "/q:100", "/f:5"};
  // What each takes with room to spare.
  for (const char* input : {"noise.mkv", "black.mkv"}) {
    std::vector<std::string> arguments = switches;
    arguments.insert(arguments.begin(), input);
    ASSERT_TRUE(testing::EndedWithStatus(testing::RunConverter(arguments, work.path()), 0));
  }
  const size_t blackPages = Pages(testing::ReadFileBytes(work.File("black.MOV")).size()) +
                            Pages(testing::ReadFileBytes(work.File("black.JPG")).size());
  const size_t noiseThumbnailPages = Pages(testing::ReadFileBytes(work.File("noise.JPG")).size());
  // Room for the black outputs, and not for the head of the noise's movie
  // and its thumbnail.
  const size_t room = blackPages + 1;
  ASSERT_GT(noiseThumbnailPages + 1, room);
  testing::SmallDisk disk(room * pageBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();

  std::vector<std::string> arguments = {"noise.mkv", "black.mkv", "/o:" + disk.path() + "/"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  const ProcessResult run = testing::RunConverter(arguments, work.path());
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput, std::string("[1/2] noise.mkv\n") + texts::proceeding +
                                    "Current position: 0:00\n" + writeFailed + "[2/2] black.mkv\n" +
                                    texts::proceeding +
                                    "Current position: 0:00\n"
                                    "Thumbnail saved at 0:00 1 frame.\n" +
                                    testing::DoneAndExiting());
  EXPECT_EQ(run.standardError, std::string(jpegWriteFailed) +
                                   "\ntallowick: " + disk.File("noise.JPG") +
                                   ": cannot be written (No space left on device)\n"
                                   "tallowick: 1 of 2 inputs converted; failed: noise.mkv\n");
  EXPECT_EQ(testing::FolderEntries(disk.path()),
            (std::vector<std::string>{"black.JPG", "black.MOV"}));
  EXPECT_EQ(testing::CheckMovie(disk.File("black.MOV"), ChunkParametersFor(5)).problem, "");
}

TEST(UnwritableOutputTest, FolderThatTakesNoNewFile) {
  TALLOWICK_IN_OWN_MOUNT_NAMESPACE();
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), clipSeconds);
  ASSERT_FALSE(clip.empty());
  // Permissions do not stop root: a file system mounted read-only does.
  testing::SmallDisk disk((Pages(clip.size()) + 64) * pageBytes);
  std::string folder;
  if (disk.mounted()) {
    testing::WriteFileBytes(disk.File("clip.mp4"), clip);
    ASSERT_TRUE(disk.MakeReadOnly());
    folder = disk.path();
  } else if (geteuid() != 0) {
    folder = work.File("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    testing::WriteFileBytes(folder + "/clip.mp4", clip);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  } else {
    GTEST_SKIP() << disk.reason();
  }

  const ProcessResult run = testing::RunConverter({folder + "/clip.mp4"}, work.path());
  ExpectCleanFailure(run);
  EXPECT_EQ(run.standardOutput, createFailed);
  EXPECT_EQ(run.standardError,
            "tallowick: " + folder + "/clip.MOV: cannot be created (" +
                (disk.mounted() ? "Read-only file system" : "Permission denied") + ")\n");
  EXPECT_FALSE(testing::FileExists(folder + "/clip.MOV"));
  EXPECT_FALSE(testing::FileExists(folder + "/clip.JPG"));
  EXPECT_EQ(testing::ReadFileBytes(folder + "/clip.mp4"), clip);
}

TEST(UnwritableOutputTest, MoviePathThatIsAFolder) {
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), clipSeconds);
  ASSERT_FALSE(clip.empty());
  testing::WriteFileBytes(work.File("clip.mp4"), clip);
  ASSERT_EQ(mkdir(work.File("clip.MOV").c_str(), 0755), 0);
  testing::WriteFileBytes(work.File("clip.MOV/kept"), {1, 2, 3});

  const ProcessResult run = testing::RunConverter({work.File("clip.mp4")}, work.path());
  ExpectCleanFailure(run);
  EXPECT_EQ(run.standardOutput, createFailed);
  EXPECT_TRUE(std::filesystem::is_directory(work.File("clip.MOV")));
  EXPECT_EQ(testing::ReadFileBytes(work.File("clip.MOV/kept")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(testing::FileExists(work.File("clip.JPG")));
  EXPECT_EQ(testing::ReadFileBytes(work.File("clip.mp4")), clip);
}

// A thumbnail that cannot be written leaves out its line and nothing else.
TEST(UnwritableOutputTest, ThumbnailPathThatIsAFolderStillGivesTheMovie) {
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), clipSeconds);
  ASSERT_FALSE(clip.empty());
  testing::WriteFileBytes(work.File("clip.mp4"), clip);
  ASSERT_EQ(mkdir(work.File("clip.JPG").c_str(), 0755), 0);

  const ProcessResult run = testing::RunConverter({work.File("clip.mp4")}, work.path());
  EXPECT_TRUE(testing::EndedWithStatus(run, 0));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()));
  EXPECT_EQ(run.standardOutput.find("Thumbnail saved"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(work.File("clip.JPG")));
  EXPECT_EQ(testing::CheckMovie(work.File("clip.MOV"), ChunkParametersFor(30)).problem, "");
  EXPECT_EQ(testing::ReadFileBytes(work.File("clip.mp4")), clip);
}

TEST(UnreadableInputTest, InputPathThatIsAFolder) {
  testing::TemporaryFolder work;
  ASSERT_EQ(mkdir(work.File("clip.mp4").c_str(), 0755), 0);

  const ProcessResult run = testing::RunConverter({work.File("clip.mp4")}, work.path());
  ExpectCleanFailure(run);
  EXPECT_EQ(run.standardOutput, openFailed);
  EXPECT_FALSE(testing::FileExists(work.File("clip.MOV")));
  EXPECT_FALSE(testing::FileExists(work.File("clip.JPG")));
}

}  // namespace
}  // namespace tallowick
