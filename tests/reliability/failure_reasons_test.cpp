// After a failure message, one line on standard error names the file and
// says why, for each kind of input that cannot be converted and each output
// that cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "converter_runs.h"
#include "media_files.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::createFailed;
using testing::openFailed;
using testing::ProcessResult;

// The cases share one work folder and name their files relative to it, so the expected reasons
// need no temporary path.
TEST(FailureReasonTest, EachFailureNamesItsFileAndCause) {
  testing::TemporaryFolder work;
  const std::string folder = work.path();
  ASSERT_TRUE(testing::MakeSmallClip(work.File("clip.mp4"), 1));
  // Sound alone is valid media, so this case fails for want of pictures and not for an unreadable
  // format as notes.txt does.
  ASSERT_TRUE(testing::MakeMedia(testing::SoundSource(1), work.File("song.wav")));
  testing::WriteFileBytes(work.File("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  ASSERT_EQ(mkdir(work.File("videos").c_str(), 0755), 0);
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang until the
  // time limit instead of giving a reason.
  ASSERT_EQ(mkfifo(work.File("pipe.mp4").c_str(), 0644), 0);
  // The movie's name is taken by a folder.
  ASSERT_TRUE(testing::MakeMedia({"-i", work.File("clip.mp4"), "-c", "copy"}, work.File("in.mp4")));
  // The folder must bear the name the movie gets by default, the input's with .MOV, or nothing
  // would stand in its way.
  ASSERT_EQ(mkdir(work.File("in.MOV").c_str(), 0755), 0);

  const struct {
    std::vector<std::string> arguments;
    // Compared with the whole of standard output, so a run that prints anything else before it
    // fails does not pass.
    const char* message;
    // The check adds the program's name in front and the line end behind; nothing else may stand
    // on standard error.
    std::string reason;
  } cases[] = {
      {{"missing.mp4"}, openFailed, "missing.mp4: no such file"},
      {{"videos"}, openFailed, "videos: is a folder, not a video file"},
      {{"pipe.mp4"}, openFailed, "pipe.mp4: is not a regular file"},
      {{"notes.txt"},
       openFailed,
       "notes.txt: is not a video that FFmpeg can read (Invalid data found when processing "
       "input)"},
      {{"song.wav"}, openFailed, "song.wav: has no picture stream that can be decoded"},
      {{"clip.mp4", "/o:nowhere/clip.MOV"},
       createFailed,
       "nowhere/clip.MOV: cannot be created: its folder does not exist"},
      {{"in.mp4"}, createFailed, "in.MOV: is a folder"},
      {{"clip.mp4", "/o:clip.mp4"},
       createFailed,
       "clip.mp4: is the input itself, which is never written over: to convert it, give /o: a "
       "folder or the camera's card (such as /o:converted/)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const ProcessResult run = testing::RunConverter(c.arguments, folder);
    // Expectations rather than assertions: after a wrong status the two texts are still compared
    // and the remaining cases still run.
    EXPECT_TRUE(testing::EndedWithStatus(run, 1));
    EXPECT_EQ(run.standardOutput, c.message);
    EXPECT_EQ(run.standardError, "tallowick: " + c.reason + "\n");
  }
}

}  // namespace
}  // namespace tallowick
