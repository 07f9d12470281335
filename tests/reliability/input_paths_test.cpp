// Input paths as users have them: spaces and non-ASCII UTF-8 bytes work, and
// whatever the names, the input's own file is never written over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(InputPathTest, SpacesAndUtf8InFolderAndFileNames) {
  // The doubled space in the first stem would expose any step that splits or squeezes blanks. The
  // literals in the second case are cut after \x9C and \x9F because a hex escape takes in every
  // hex digit that follows, so the b of "bergr" or a bare e would otherwise join the escape.
  const struct {
    const char* folder;
    const char* stem;
  } cases[] = {
      {"a folder with spaces", "my clip from  the trip"},
      {"\xC3\x9C"
       "bergr\xC3\xB6\xC3\x9F"
       "e \xE6\x97\xA5\xE6\x9C\xAC",                // Übergröße 日本
       "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA5 clip"},  // été 🎥 clip
  };
  testing::TemporaryFolder work;
  // The bytes stay in memory, so each case can write its own copy and later compare the input
  // against them.
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), 1);
  ASSERT_FALSE(clip.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = work.File(c.folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string stem = folder + "/" + c.stem;
    testing::WriteFileBytes(stem + ".mp4", clip);

    const ProcessResult run = testing::RunConverter({stem + ".mp4"}, work.path());
    EXPECT_TRUE(testing::EndedWithStatus(run, 0));
    EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()));
    // The movie and the thumbnail are looked for beside the input with only the extension changed,
    // so "my clip from  the trip.mp4" must give "my clip from  the trip.MOV" in the same folder.
    EXPECT_EQ(testing::CheckMovie(stem + ".MOV", ChunkParametersFor(30)).problem, "");
    EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(stem + ".JPG")));
    EXPECT_EQ(testing::ReadFileBytes(stem + ".mp4"), clip);
  }
}

TEST(InputPathTest, InputNamedLikeTheMovieIsNeverWrittenOver) {
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), 1);
  ASSERT_FALSE(clip.empty());
  // Swapping the extension for .MOV gives back this very path, so the input and the movie would be
  // one file.
  const std::string input = work.File("clip.MOV");
  testing::WriteFileBytes(input, clip);

  const ProcessResult run = testing::RunConverter({input}, work.path());
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput, testing::createFailed);
  EXPECT_EQ(testing::ReadFileBytes(input), clip);
  // The refused run must not leave a thumbnail behind either.
  EXPECT_FALSE(testing::FileExists(work.File("clip.JPG")));
}

TEST(InputPathTest, MoviePathLinkedToTheInputIsNeverWrittenOver) {
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), 1);
  ASSERT_FALSE(clip.empty());
  const std::string input = work.File("clip.mp4");
  testing::WriteFileBytes(input, clip);
  // A hard link gives one file two names. The path strings differ, so comparing them would not
  // reveal the clash, yet truncating clip.MOV would empty clip.mp4 as well.
  ASSERT_EQ(link(input.c_str(), work.File("clip.MOV").c_str()), 0);

  const ProcessResult run = testing::RunConverter({input}, work.path());
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput, testing::createFailed);
  EXPECT_EQ(testing::ReadFileBytes(input), clip);
  // Had the converter removed the link and made a new file under that name, the input would
  // survive and only this check would fail.
  EXPECT_EQ(testing::ReadFileBytes(work.File("clip.MOV")), clip);
}

// The thumbnail is left out; the movie is still made.
TEST(InputPathTest, InputNamedLikeTheThumbnailIsNeverWrittenOver) {
  testing::TemporaryFolder work;
  const std::vector<uint8_t> clip = testing::SmallClipBytes(work.File("made.mp4"), 1);
  ASSERT_FALSE(clip.empty());
  const std::string input = work.File("clip.JPG");
  testing::WriteFileBytes(input, clip);

  const ProcessResult run = testing::RunConverter({input}, work.path());
  // Unlike a clash with the movie, which ends in status 1, a clash with the thumbnail still counts
  // as success.
  EXPECT_TRUE(testing::EndedWithStatus(run, 0));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()));
  EXPECT_EQ(run.standardOutput.find("Thumbnail saved"), std::string::npos);
  EXPECT_EQ(testing::ReadFileBytes(input), clip);
  EXPECT_EQ(testing::CheckMovie(work.File("clip.MOV"), ChunkParametersFor(30)).problem, "");
}

}  // namespace
}  // namespace tallowick
