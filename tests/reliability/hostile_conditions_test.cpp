// The converter as a user meets it in hard conditions: an input of which no
// picture decodes, no thread to be had, a small address space, no memory for
// the canvas, a size that the movie cannot hold, a reader that closes
// standard output early, a stamp far beyond the length the file declares.
// Each run ends by itself with its own status and says why; the movie and
// thumbnail of an earlier run stay as they were and no temporary is left
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/case_names.h"
#include "support/file_contents.h"
#include "support/program_ending.h"
#include "support/sanitizer_options.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ProcessResult;
using testing::TemporaryFolder;

// The old outputs that a failed run must leave alone.
constexpr char oldMovie[] = "clip.MOV";
constexpr char oldThumbnail[] = "clip.JPG";
const std::vector<uint8_t> oldMovieBytes = {'o', 'l', 'd', ' ', 'm', 'o', 'v', 'i', 'e'};
const std::vector<uint8_t> oldThumbnailBytes = {'o', 'l', 'd', ' ', 'j', 'p', 'g'};

// The smallest address space, in megabytes, in which the converter starts
// at all (its libraries loaded), found by halving; 0 when it does not
// start even in 4 GB.
int64_t StartingAddressSpace(const std::string& folder) {
  int64_t low = 0;  // too small
  int64_t high = 4096;
  auto starts = [&](int64_t megabytes) {
    const ProcessResult run =
        testing::RunProcess({"prlimit", "--as=" + std::to_string(megabytes * 1000000), "--",
                             testing::ConverterPath(), "--version"},
                            folder);
    return run.exited && run.exitStatus == 0;
  };
  if (!starts(high)) return 0;
  while (high - low > 5) {
    const int64_t middle = (low + high) / 2;
    (starts(middle) ? high : low) = middle;
  }
  return high;
}

struct HostileCase {
  const char* name;
  // Makes the input (`clip.*`) in the folder; false when it cannot.
  std::function<bool(const TemporaryFolder& folder)> makeInput;
  // The command line, from the converter's own arguments; an empty result
  // skips the case with `skipReason`.
  std::function<std::vector<std::string>(const TemporaryFolder& folder,
                                         const std::vector<std::string>& converter)>
      command;
  std::vector<std::string> arguments;  // the converter's
  int status;
  // Standard error ends with one of these.
  std::vector<std::string> reasons;
  // Whether the outputs of the run replace the old ones.
  bool writes = false;
  const char* skipReason = "";
  // Standard output ends with this.
  std::string output{};
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

bool MakeClip(const TemporaryFolder& folder) {
  return testing::MakeSmallClip(folder.File("clip.mp4"), 1);
}

std::vector<std::string> AsItIs(const TemporaryFolder&, const std::vector<std::string>& command) {
  return command;
}

// The converter with `megabytes` more address space than it needs to start;
// no command (the case skipped) under a sanitizer, whose own memory needs far
// more than any such limit, or when it does not start at all.
auto AddressSpaceAboveStart(int64_t megabytes) {
  return [megabytes](const TemporaryFolder& folder, const std::vector<std::string>& converter) {
    std::vector<std::string> command;
    if (testing::BuiltWithSanitizer()) return command;
    const int64_t starting = StartingAddressSpace(folder.path());
    if (starting == 0) return command;
    command = {"prlimit", "--as=" + std::to_string((starting + megabytes) * 1000000), "--"};
    command.insert(command.end(), converter.begin(), converter.end());
    return command;
  };
}

std::vector<HostileCase> Cases() {
  return {
      // Its header and palette, but not a whole picture.
      {"a GIF cut short",
       [](const TemporaryFolder& folder) {
         const std::string whole = folder.File("whole.gif");
         if (!testing::MakeMedia(testing::PictureSource("64x48", "10", 1), whole)) return false;
         std::vector<uint8_t> bytes = testing::ReadFileBytes(whole);
         if (bytes.size() < 1200) return false;
         bytes.resize(1200);
         testing::WriteFileBytes(folder.File("clip.gif"), bytes);
         return unlink(whole.c_str()) == 0;
       },
       AsItIs,
       {"clip.gif"},
       1,
       {"tallowick: clip.gif: none of its pictures could be decoded\n"}},
      // RLIMIT_NPROC counts the threads of the user; root is never held
      // to it, so as root the converter runs as nobody.
      {"no thread to be had",
       MakeClip,
       [](const TemporaryFolder&, const std::vector<std::string>& converter) {
         // LeakSanitizer's check at exit needs a thread of its own.
         std::string options = "ASAN_OPTIONS=";
         for (const std::string& entry : testing::ProgramEnvironment()) {
           if (entry.rfind("ASAN_OPTIONS=", 0) == 0) options = entry;
         }
         std::vector<std::string> command = {"env", options + ":detect_leaks=0"};
         if (geteuid() == 0) {
           for (const char* word : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
             command.push_back(word);
         }
         for (const char* word : {"prlimit", "--nproc=1:1", "--"}) command.push_back(word);
         command.insert(command.end(), converter.begin(), converter.end());
         return command;
       },
       {"clip.mp4"},
       1,
       {"tallowick: clip.mp4: could not start a thread\n"}},
      // A little more than the converter needs to start: its threads' stacks
      // and the decoder's memory do not fit.
      {"a small address space",
       MakeClip,
       AddressSpaceAboveStart(20),
       {"clip.mp4"},
       1,
       {"tallowick: clip.mp4: not enough memory\n",
        "tallowick: clip.mp4: could not start a thread\n"},
       false,
       "a sanitizer's memory does not fit an address space limit"},
      // Room for all that comes before the canvas, but not for the canvas
      // of 8000 x 8000 (192 MB): the failure message is the run's, before
      // any thread of the run starts.
      {"no memory for the canvas",
       MakeClip,
       AddressSpaceAboveStart(100),
       {"/w:8000", "/h:8000", "/f:1", "clip.mp4"},
       1,
       {"tallowick: clip.MOV: no picture buffer of 8000 x 8000 could be made\n"},
       false,
       "a sanitizer's memory does not fit an address space limit",
       texts::bufferBitmapFailed},
      {"a width the track header cannot hold",
       MakeClip,
       AsItIs,
       {"/w:32768", "clip.mp4"},
       2,
       {"tallowick: /w:32768 is too large: the width is at most 32760\n"}},
      // Long enough that the reader is gone well before the end.
      {"a reader that closes standard output",
       [](const TemporaryFolder& folder) {
         return testing::MakeSmallClip(folder.File("clip.mp4"), 60, "32x24");
       },
       [](const TemporaryFolder&, const std::vector<std::string>& converter) {
         std::vector<std::string> command = {"bash", "-c", "set -o pipefail; \"$@\" | head -2",
                                             "bash"};
         command.insert(command.end(), converter.begin(), converter.end());
         return command;
       },
       {"/w:32", "/h:24", "clip.mp4"},
       141,
       {"tallowick: standard output was closed\nInterrupted; nothing was written.\n"}},
      // A picture stamped an hour beyond the two seconds that the file
      // says it lasts is dropped: two seconds of movie, not an hour, and a
      // word of what was left out.
      {"a stamp far beyond the declared length",
       [](const TemporaryFolder& folder) {
         const std::string coded = folder.File("coded.mkv");
         const std::string input = folder.File("clip.mkv");
         return testing::MakeMedia(
                    testing::Joined(testing::PictureSource("32x24", "25", 2), {{"-c:v", "mjpeg"}}),
                    coded) &&
                testing::MakeMedia({"-i", coded, "-c", "copy", "-bsf:v",
                                    "setts=pts='if(eq(N,10),PTS+3600000,PTS)':dts='N'"},
                                   input) &&
                testing::DeclareMatroskaLength(input, 2000) && unlink(coded.c_str()) == 0;
       },
       AsItIs,
       {"/w:8", "/h:8", "clip.mkv"},
       0,
       {"tallowick: clip.mkv: left out as damaged (time stamps far beyond the length the file "
        "declares): 1 picture from 0:00.40\n"},
       true},
  };
}

class HostileConditionsTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileConditionsTest, EachRunEndsWithItsOwnStatusAndReason) {
  const HostileCase& c = GetParam();
  TemporaryFolder folder;
  // A converter that runs as another user reads and writes here too.
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  ASSERT_TRUE(c.makeInput(folder));
  testing::WriteFileBytes(folder.File(oldMovie), oldMovieBytes);
  testing::WriteFileBytes(folder.File(oldThumbnail), oldThumbnailBytes);
  std::vector<std::string> entries = testing::FolderEntries(folder.path());

  std::vector<std::string> converter = {testing::ConverterPath()};
  converter.insert(converter.end(), c.arguments.begin(), c.arguments.end());
  const std::vector<std::string> command = c.command(folder, converter);
  if (command.empty()) GTEST_SKIP() << c.skipReason;
  const ProcessResult run =
      testing::RunProcess(command, folder.path(), 120 * testing::SlowdownFactor());

  ASSERT_TRUE(testing::EndedWithStatus(run, c.status));
  EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(), [&](const std::string& reason) {
    return testing::EndsWith(run.standardError, reason);
  })) << run.standardError;
  EXPECT_TRUE(testing::EndsWith(run.standardOutput, c.output)) << run.standardOutput;

  // The same files as before: no temporary, and the old outputs as they
  // were unless the run wrote its own.
  std::vector<std::string> after = testing::FolderEntries(folder.path());
  std::sort(entries.begin(), entries.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, entries);
  if (!c.writes) {
    EXPECT_EQ(testing::ReadFileBytes(folder.File(oldMovie)), oldMovieBytes);
    EXPECT_EQ(testing::ReadFileBytes(folder.File(oldThumbnail)), oldThumbnailBytes);
  } else {
    const testing::MovieFacts movie =
        testing::CheckMovie(folder.File(oldMovie), ChunkParametersFor(30));
    EXPECT_EQ(movie.problem, "");
    EXPECT_EQ(movie.frames, 60u);
  }
}

INSTANTIATE_TEST_SUITE_P(Conditions, HostileConditionsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
