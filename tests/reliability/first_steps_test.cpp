// What a new user meets with the converter's first runs: phone clips (a
// portrait one stretched, or its shape kept), the help, the
// camera's card, "~" in /o:, a mistyped argument on a terminal, an /o: folder
// not made yet, "tallowick *" run again, several inputs of which some fail,
// and the outputs' dates. (The progress line at any width and an interruption
// during several inputs have rigs of their own: progress_line_test and
// several_inputs_test.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "driver/usage_text.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/case_names.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::createFailed;
using testing::ProcessResult;
using testing::ProgramStreams;

const std::string done = testing::DoneAndExiting();
// 2004-05-06 07:08:09 UTC, the creation time tag of the tagged clip.
constexpr time_t recorded = 1083827289;
// 2001-02-03 04:05:06 UTC, the modification time of every other clip.
constexpr time_t copied = 981173106;

struct FirstStepCase {
  const char* description;
  // Made in the work folder: "name/" a folder, any other name a clip.
  std::vector<std::string> made;
  // One run after another from the work folder; the last one is judged.
  std::vector<std::vector<std::string>> runs;
  ProgramStreams streams;
  int exitStatus;
  std::string outputEnd;  // the end of standard output
  // Pipes: standard error, whole. On a terminal: the end of what it shows.
  std::string error;
  // What the work folder holds afterwards; every movie and thumbnail in it
  // is checked whole.
  std::set<std::string> tree;
};

const std::string phoneClipRefused =
    "tallowick: IMG_1234.MOV: is the input itself, which is never written over: to convert it, "
    "give /o: a folder or the camera's card (such as /o:converted/)\n";

const FirstStepCase firstStepCases[] = {
    {"a portrait phone clip, stretched over the output",
     {"portrait.mp4"},
     {{"portrait.mp4"}},
     ProgramStreams::Pipes,
     0,
     done,
     "tallowick: portrait.mp4: stretched from 3:4 to 4:3; /k keeps its shape\n",
     {"portrait.mp4", "portrait.MOV", "portrait.JPG"}},
    {"a portrait phone clip, its shape kept",
     {"portrait.mp4"},
     {{"portrait.mp4", "/k"}},
     ProgramStreams::Pipes,
     0,
     done,
     "",
     {"portrait.mp4", "portrait.MOV", "portrait.JPG"}},
    {"the help, with the version and several inputs",
     {},
     {{"--help"}},
     ProgramStreams::Pipes,
     0,
     testing::ExpectedUsageText(),
     "",
     {}},
    {"a phone clip converted where it is",
     {"IMG_1234.MOV"},
     {{"IMG_1234.MOV"}},
     ProgramStreams::Pipes,
     1,
     createFailed,
     phoneClipRefused,
     {"IMG_1234.MOV"}},
    {"phone clips of a folder, onto the card",
     {"IMG_1234.MOV", "IMG_1240.MOV", "card/DCIM/100CANON/"},
     {{"IMG_1234.MOV", "IMG_1240.MOV", "/o:card"}},
     ProgramStreams::Pipes,
     0,
     done,
     "IMG_1234.MOV -> DCIM/100CANON/MVI_0001.MOV\n"
     "IMG_1240.MOV -> DCIM/100CANON/MVI_0002.MOV\n"
     "tallowick: 2 of 2 inputs converted\n",
     {"IMG_1234.MOV", "IMG_1240.MOV", "card/", "card/DCIM/", "card/DCIM/100CANON/",
      "card/DCIM/100CANON/MVI_0001.MOV", "card/DCIM/100CANON/MVI_0001.JPG",
      "card/DCIM/100CANON/MVI_0002.MOV", "card/DCIM/100CANON/MVI_0002.JPG"}},
    {"a card not yet used by the camera",
     {"clip.mp4", "card/DCIM/"},
     {{"clip.mp4", "/o:card/"}},
     ProgramStreams::Pipes,
     2,
     testing::ExpectedUsageText(),
     "tallowick: /o:card/ is a camera's card without a folder of the camera's own in DCIM (such "
     "as DCIM/100CANON): format the card in the camera first, or give /o: a folder that is no "
     "card\n",
     {"clip.mp4", "card/", "card/DCIM/"}},
    // The shell leaves the "~" of "/o:~/..." as it is.
    {"the home folder in /o:",
     {"clip.mp4", "card/"},
     {{"clip.mp4", "/o:~/card/"}},
     ProgramStreams::Pipes,
     0,
     done,
     "",
     {"clip.mp4", "card/", "card/clip.MOV", "card/clip.JPG"}},
    {"a mistyped switch on a terminal",
     {"clip.mp4"},
     {{"clip.mp4", "/w:abc"}},
     ProgramStreams::BothToTerminal,
     2,
     "",
     "\tTo show the version of this program and of its libraries.\n"
     "tallowick: /w:abc is not a number\n",
     {"clip.mp4"}},
    // As the hint for a phone clip says: the folder is made.
    {"the outputs into a folder not made yet, named with its '/'",
     {"IMG_1234.MOV"},
     {{"IMG_1234.MOV", "/o:converted/"}},
     ProgramStreams::Pipes,
     0,
     done,
     "",
     {"IMG_1234.MOV", "converted/", "converted/IMG_1234.MOV", "converted/IMG_1234.JPG"}},
    // Nothing went into it: it goes again.
    {"a folder made for outputs that none could be written into",
     {},
     {{"missing.mp4", "/o:converted/"}},
     ProgramStreams::Pipes,
     1,
     "Failed in opening the input file.\n",
     "tallowick: missing.mp4: no such file\n",
     {}},
    {"a folder for the outputs not made yet",
     {"clip.mp4"},
     {{"clip.mp4", "/o:cardx"}},
     ProgramStreams::Pipes,
     2,
     testing::ExpectedUsageText(),
     "tallowick: /o:cardx does not exist: to put the outputs into a new folder, end the path "
     "with '/' (/o:cardx/); to name the movie, give it its extension (/o:cardx.MOV)\n",
     {"clip.mp4"}},
    {"every file of the folder, a second time",
     {"clip.mp4"},
     {{"clip.mp4"}, {"clip.JPG", "clip.MOV", "clip.mp4"}},
     ProgramStreams::Pipes,
     0,
     done,
     "tallowick: left out 2 files that are the movies and thumbnails of other inputs\n",
     {"clip.JPG", "clip.MOV", "clip.mp4"}},
    {"two inputs with the same outputs",
     {"a.mp4", "a.mkv", "b.mp4"},
     {{"a.mp4", "a.mkv", "b.mp4"}},
     ProgramStreams::Pipes,
     1,
     done,
     "tallowick: a.mkv: would be converted to a.MOV, as a.mp4 is: convert it on its own, with "
     "/o: naming another movie or folder\n"
     "tallowick: 2 of 3 inputs converted; failed: a.mkv\n",
     {"a.mkv", "a.mp4", "a.MOV", "a.JPG", "b.mp4", "b.MOV", "b.JPG"}},
    {"several inputs, some failing",
     {"a.mp4", "c.mp4", "videos/"},
     {{"a.mp4", "missing.mp4", "c.mp4", "videos"}},
     ProgramStreams::Pipes,
     1,
     "Failed in opening the input file.\n",
     "tallowick: missing.mp4: no such file\n"
     "tallowick: videos: is a folder, not a video file\n"
     "tallowick: 2 of 4 inputs converted; failed: missing.mp4, videos\n",
     {"a.mp4", "a.MOV", "a.JPG", "c.mp4", "c.MOV", "c.JPG", "videos/"}},
    // The tagged clip's outputs carry its recording time, the others their
    // clip's own date.
    {"the outputs' dates",
     {"tagged.mp4", "plain.mp4"},
     {{"tagged.mp4", "plain.mp4", "/o:./"}},
     ProgramStreams::Pipes,
     0,
     done,
     "tallowick: 2 of 2 inputs converted\n",
     {"tagged.mp4", "tagged.MOV", "tagged.JPG", "plain.mp4", "plain.MOV", "plain.JPG"}},
};

std::ostream& operator<<(std::ostream& stream, const FirstStepCase& c) {
  return stream << c.description;
}

class FirstStepTest : public ::testing::TestWithParam<FirstStepCase> {
 protected:
  static void SetUpTestSuite() {
    clips = new testing::TemporaryFolder;
    // The same pictures and sound, once with a creation time tag.
    testing::MakeSmallClip(clips->File("made.mp4"), 1);
    // Upright as a phone holds it.
    testing::MakeSmallClip(clips->File("portrait.mp4"), 1, "48x64");
    testing::MakeMedia({"-i", clips->File("made.mp4"), "-c", "copy", "-metadata",
                        "creation_time=2004-05-06T07:08:09Z"},
                       clips->File("tagged.mp4"));
  }
  static void TearDownTestSuite() {
    delete clips;
    clips = nullptr;
  }

  static testing::TemporaryFolder* clips;
};

testing::TemporaryFolder* FirstStepTest::clips = nullptr;

bool IsOutput(const std::string& name, const char* extension) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0;
}

TEST_P(FirstStepTest, GivesWhatTheUserNeeds) {
  const FirstStepCase& c = GetParam();
  const std::vector<uint8_t> clip = testing::ReadFileBytes(clips->File("made.mp4"));
  ASSERT_FALSE(clip.empty());
  testing::TemporaryFolder work;
  for (const std::string& name : c.made) {
    const std::string path = work.File(name);
    if (name.back() == '/') {
      ASSERT_TRUE(testing::RunShell("mkdir -p '" + path + "'"));
      continue;
    }
    const bool ownClip = name == "tagged.mp4" || name == "portrait.mp4";
    testing::WriteFileBytes(path, ownClip ? testing::ReadFileBytes(clips->File(name)) : clip);
    const timespec times[2] = {{copied, 0}, {copied, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  const char* const home = getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  setenv("HOME", work.path().c_str(), 1);
  ProcessResult run;
  for (const std::vector<std::string>& arguments : c.runs) {
    run = testing::RunConverter(arguments, work.path(), 60, c.streams);
  }
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);

  ASSERT_TRUE(testing::EndedWithStatus(run, c.exitStatus));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, c.outputEnd)) << run.standardOutput;
  if (c.streams == ProgramStreams::Pipes) {
    EXPECT_EQ(run.standardError, c.error);
  } else {
    EXPECT_TRUE(testing::EndsWith(run.standardError, c.error)) << run.standardError;
  }

  const std::set<std::string> tree = testing::FolderTree(work.path());
  EXPECT_EQ(tree, c.tree);
  for (const std::string& name : tree) {
    const std::string path = work.File(name);
    const bool movie = IsOutput(name, ".MOV") && name != "IMG_1234.MOV" && name != "IMG_1240.MOV";
    const bool thumbnail = IsOutput(name, ".JPG");
    if (movie) {
      EXPECT_EQ(testing::CheckMovie(path, ChunkParametersFor(30)).problem, "") << name;
    } else if (thumbnail) {
      EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(path))) << name;
    } else {
      continue;
    }
    // Dated as the input: its recording time where it tells one.
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, name.rfind("tagged.", 0) == 0 ? recorded : copied) << name;
  }
  // The date is not in the movie.
  if (tree.count("tagged.MOV") != 0) {
    EXPECT_EQ(testing::ReadFileBytes(work.File("tagged.MOV")),
              testing::ReadFileBytes(work.File("plain.MOV")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstStepTest, ::testing::ValuesIn(firstStepCases),
                         [](const ::testing::TestParamInfo<FirstStepCase>& info) {
                           return testing::CaseName(info.param.description);
                         });

// A card as the camera leaves it: the movies go into its DCF folder under
// the next numbers, named like the camera's own, and nowhere else.
TEST(CameraCardRunTest, WritesTheNextNamesIntoTheCamerasFolder) {
  testing::TemporaryFolder work;
  ASSERT_TRUE(testing::MakeSmallClip(work.File("a.mp4"), 1));
  ASSERT_TRUE(testing::RunShell("cp '" + work.File("a.mp4") + "' '" + work.File("b.mkv") +
                                "' && cp '" + work.File("a.mp4") + "' '" + work.File("c.avi") +
                                "' && mkdir -p '" + work.File("card/DCIM/100CANON") + "' '" +
                                work.File("card/DCIM/099OLDER") + "'"));
  const std::vector<std::string> cameraFiles = {"MVI_0007.MOV", "MVI_0007.JPG", "MVI_0012.MOV",
                                                "MVI_0012.JPG", "IMG_0013.JPG"};
  for (const std::string& name : cameraFiles) {
    testing::WriteFileBytes(work.File("card/DCIM/100CANON/" + name), {'o', 'w', 'n'});
  }
  const std::set<std::string> before = testing::FolderTree(work.path());

  const ProcessResult two = testing::RunConverter({"a.mp4", "b.mkv", "/o:card/"}, work.path());
  ASSERT_TRUE(two.exited) << "ended by signal " << two.signal;
  EXPECT_EQ(two.exitStatus, 0) << two.standardOutput;
  EXPECT_FALSE(testing::HasSanitizerReport(two.standardError)) << two.standardError;
  EXPECT_EQ(two.standardError,
            "a.mp4 -> DCIM/100CANON/MVI_0014.MOV\n"
            "b.mkv -> DCIM/100CANON/MVI_0015.MOV\n"
            "tallowick: 2 of 2 inputs converted\n");
  const ProcessResult one = testing::RunConverter({"c.avi", "/o:card/DCIM/100CANON"}, work.path());
  ASSERT_TRUE(one.exited) << "ended by signal " << one.signal;
  EXPECT_EQ(one.exitStatus, 0) << one.standardOutput;
  EXPECT_EQ(one.standardError, "c.avi -> DCIM/100CANON/MVI_0016.MOV\n");

  std::set<std::string> expected = before;
  for (const char* number : {"0014", "0015", "0016"}) {
    for (const char* extension : {".MOV", ".JPG"}) {
      expected.insert(std::string("card/DCIM/100CANON/MVI_") + number + extension);
    }
    const std::string stem = work.File(std::string("card/DCIM/100CANON/MVI_") + number);
    EXPECT_EQ(testing::CheckMovie(stem + ".MOV", ChunkParametersFor(30)).problem, "") << number;
    EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(stem + ".JPG"))) << number;
  }
  EXPECT_EQ(testing::FolderTree(work.path()), expected);
  for (const std::string& name : cameraFiles) {
    EXPECT_EQ(testing::ReadFileBytes(work.File("card/DCIM/100CANON/" + name)),
              (std::vector<uint8_t>{'o', 'w', 'n'}))
        << name;
  }
}

}  // namespace
}  // namespace tallowick
