// Outputs put where /o: says: into a folder, or under a path of their own;
// never into a folder that does not exist, never over the input, and nothing
// left beside the input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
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
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::createFailed;
using testing::ProcessResult;

const std::string doneLines = testing::DoneAndExiting();

struct OutputCase {
  const char* description;
  const char* input;                   // in the folder "in"
  std::vector<std::string> arguments;  // besides the input, from the folder above "in"
  int exitStatus;
  std::string output;     // the end of standard output
  const char* movie;      // the movie made, or null for none
  const char* thumbnail;  // the thumbnail made, or null for none
};

const OutputCase outputCases[] = {
    {"into a folder", "clip.mp4", {"/o:out/"}, 0, doneLines, "out/clip.MOV", "out/clip.JPG"},
    {"into a folder named without its slash",
     "clip.mp4",
     {"/O:out"},
     0,
     doneLines,
     "out/clip.MOV",
     "out/clip.JPG"},
    {"to a file path",
     "clip.mp4",
     {"/o:out/holiday.mov"},
     0,
     doneLines,
     "out/holiday.mov",
     "out/holiday.JPG"},
    {"a MOV input into a folder",
     "IMG_0001.MOV",
     {"/o:out/"},
     0,
     doneLines,
     "out/IMG_0001.MOV",
     "out/IMG_0001.JPG"},
    {"the last one counts",
     "clip.mp4",
     {"/o:first/", "/o:out/"},
     0,
     doneLines,
     "out/clip.MOV",
     "out/clip.JPG"},
    // Made, in a folder that exists; never a deeper one.
    {"to a missing folder",
     "clip.mp4",
     {"/o:missing/"},
     0,
     doneLines,
     "missing/clip.MOV",
     "missing/clip.JPG"},
    {"to a missing folder in a missing folder",
     "clip.mp4",
     {"/o:gone/missing/"},
     1,
     createFailed,
     nullptr,
     nullptr},
    {"to a file in a missing folder",
     "clip.mp4",
     {"/o:missing/holiday.mov"},
     1,
     createFailed,
     nullptr,
     nullptr},
    {"over the input", "clip.mp4", {"/o:in/clip.mp4"}, 1, createFailed, nullptr, nullptr},
    // The thumbnail alone would replace the input: it is left out.
    {"thumbnail over the input",
     "clip.JPG",
     {"/o:in/clip.mov"},
     0,
     doneLines,
     "in/clip.mov",
     nullptr},
    // And so it is when it would take the movie's own name.
    {"thumbnail over the movie",
     "clip.mp4",
     {"/o:out/clip.JPG"},
     0,
     doneLines,
     "out/clip.JPG",
     nullptr},
    {"empty", "clip.mp4", {"/o:"}, 2, testing::ExpectedUsageText(), nullptr, nullptr},
};

std::ostream& operator<<(std::ostream& stream, const OutputCase& c) {
  return stream << c.description;
}

class OutputSwitchTest : public ::testing::TestWithParam<OutputCase> {
 protected:
  static void SetUpTestSuite() {
    clips = new testing::TemporaryFolder;
    for (const char* name : {"made.mp4", "made.MOV"}) {
      testing::MakeSmallClip(clips->File(name), 1);
    }
  }
  static void TearDownTestSuite() {
    delete clips;
    clips = nullptr;
  }

  // The clip for an input of that name: a QuickTime one for ".MOV".
  static std::vector<uint8_t> Clip(const std::string& inputName) {
    const bool quickTime = inputName.size() > 4 && inputName.substr(inputName.size() - 4) == ".MOV";
    return testing::ReadFileBytes(clips->File(quickTime ? "made.MOV" : "made.mp4"));
  }

  static testing::TemporaryFolder* clips;
};

testing::TemporaryFolder* OutputSwitchTest::clips = nullptr;

TEST_P(OutputSwitchTest, PutsTheOutputsWhereItSays) {
  const OutputCase& c = GetParam();
  testing::TemporaryFolder work;
  for (const char* folder : {"in", "out", "first"}) {
    ASSERT_EQ(mkdir(work.File(folder).c_str(), 0755), 0);
  }
  const std::vector<uint8_t> clip = Clip(c.input);
  ASSERT_FALSE(clip.empty());
  const std::string input = std::string("in/") + c.input;
  testing::WriteFileBytes(work.File(input), clip);

  std::vector<std::string> arguments = {input};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProcessResult run = testing::RunConverter(arguments, work.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, c.exitStatus));
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, c.output)) << run.standardOutput;

  EXPECT_EQ(testing::ReadFileBytes(work.File(input)), clip) << "the input was changed";
  std::set<std::string> expected = {"in/", "out/", "first/", input};
  // The outputs' folders too (made for them where they did not exist).
  for (const char* output : {c.movie, c.thumbnail}) {
    const std::string path = output != nullptr ? output : "";
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      expected.insert(path.substr(0, slash + 1));
  }
  if (c.movie != nullptr) {
    expected.insert(c.movie);
    EXPECT_EQ(testing::CheckMovie(work.File(c.movie), ChunkParametersFor(30)).problem, "");
  }
  if (c.thumbnail != nullptr) {
    expected.insert(c.thumbnail);
    EXPECT_TRUE(testing::IsJpegStream(testing::ReadFileBytes(work.File(c.thumbnail))));
  } else {
    EXPECT_EQ(run.standardOutput.find("Thumbnail saved"), std::string::npos) << run.standardOutput;
  }
  EXPECT_EQ(testing::FolderTree(work.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputSwitchTest, ::testing::ValuesIn(outputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                           return testing::CaseName(info.param.description);
                         });

}  // namespace
}  // namespace tallowick
