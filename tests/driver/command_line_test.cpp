/*
 * Runs ParseCommandLine on tables of arguments and compares the result, the text printed and the
 * conversions that come out. `Parse` builds the argument array and captures standard output, and
 * `Describe` names the row in a failure. Expected settings start from the defaults, so a row
 * states only what its switches change. Relative paths are looked up in the current folder, which
 * must hold nothing called `cardx` or `v.2` for the refusals of missing folders to come out as
 * written. One test changes HOME for the whole process and puts it back at its end; two more check
 * the reading of numbers and the usage text.
 */
#include "driver/command_line/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "driver/command_line/switch_number.h"
#include "usage_text.h"

namespace tallowick {
namespace {

using Result = CommandLineResult;

// The settings that `clip.avi` alone leads to. A row with `{}` therefore checks all the defaults,
// not nothing: `/w:640` followed by `/w:320` expects `{}` because the last value wins and 320 is
// the default. A default changed in the parser has to be changed here as well.
struct Expected {
  int32_t width = 320;
  int32_t height = 240;
  int32_t fps = 30;
  int32_t quality = 75;
  uint32_t thumbnailTime = 0;
  // This and `smoothing` are on unless `/a` or `/s` turns them off, whereas `keepShape` is off
  // until `/k` turns it on.
  bool adjustSize = true;
  bool smoothing = true;
  bool keepShape = false;
  std::string inputPath = "clip.avi";
  std::string moviePath = "clip.MOV";
  std::string thumbnailPath = "clip.JPG";
};

// Needs both sizes even when a row changes one: `/w:1/2` is read as 1, rounded up to 8, and
// expected as Size(8, 240).
Expected Size(int32_t width, int32_t height) {
  Expected expected;
  expected.width = width;
  expected.height = height;
  return expected;
}
// Takes the value after clamping: `/q:250` is expected as Quality(100), and `/q:-0x10`, which is
// -16, as Quality(1).
Expected Quality(int32_t quality) {
  Expected expected;
  expected.quality = quality;
  return expected;
}
// Takes the time that is stored, not the one typed: every negative time in the table becomes
// BlankThumbnailTime, and one too large becomes 2147483647.
Expected Time(uint32_t thumbnailTime) {
  Expected expected;
  expected.thumbnailTime = thumbnailTime;
  return expected;
}
// The input's path is given too, since it has to come through unchanged while the outputs are
// derived from it. `a.b.c` loses only what follows its last dot and gives `a.b.MOV`.
Expected Paths(std::string input, std::string movie, std::string thumbnail) {
  Expected expected;
  expected.inputPath = std::move(input);
  expected.moviePath = std::move(movie);
  expected.thumbnailPath = std::move(thumbnail);
  return expected;
}

// One command line and what must come of it. `settings` is compared only when the result is
// Convert.
struct ParseCase {
  std::vector<std::string> arguments;  // behind the program's name
  Result result;
  // For `Convert`: the normalisation messages; otherwise what is wrong.
  std::string messagesOrProblem;
  Expected settings;
};

// A refused command line, with the exact problem text. Such a row expects no output and no
// conversions, so its settings stay at the defaults and are not looked at.
ParseCase Bad(std::vector<std::string> arguments, std::string problem) {
  return {std::move(arguments), Result::UsageForBadArguments, std::move(problem), {}};
}

// Longer than the 255 bytes that file systems commonly allow for a name, so a path cut to a buffer
// of such a size would show. It must be defined above the table, which uses it while being built.
const std::string longName = std::string(300, 'n');

// Sizes are rounded up to a multiple of 8, each with a message: 321 becomes 328, 100 becomes 104
// and 1 becomes 8. Quality is held between 1 and 100. Numbers may be hexadecimal or octal, so
// `/w:0x140` is 320 and `/h:0360` is 240, and neither needs a message. A leading "/" alone does
// not make a switch: `/w/clip` and `/tmp/clip.avi` are inputs, while `/w320` is refused as a
// switch without its colon.
const ParseCase parseCases[] = {
    {{}, Result::UsageWithoutArguments, "", {}},
    {{"clip.avi"}, Result::Convert, "", {}},
    {{"clip.avi", "/W:640", "/H:480"}, Result::Convert, "", Size(640, 480)},
    {{"/w:321", "/h:100", "clip.avi"},
     Result::Convert,
     "Invalid /w value will be set to 328.\nInvalid /h value will be set to 104.\n",
     Size(328, 104)},
    {{"/h:1", "/w:1", "clip.avi", "/q:0"},
     Result::Convert,
     "Invalid /w value will be set to 8.\nInvalid /h value will be set to 8.\n"
     "Invalid /q value will be set to 1.\n",
     [] {
       // Two settings differ from the defaults and the helpers change one kind each, so the row
       // builds its value in a lambda called on the spot. The messages come in the order width,
       // height, quality, although `/h` was given before `/w`.
       Expected e = Size(8, 8);
       e.quality = 1;
       return e;
     }()},
    {{"/w:0x140", "/h:0360", "clip.avi"}, Result::Convert, "", Size(320, 240)},
    {{"/w:320px", "/h: +240", "clip.avi"}, Result::Convert, "", Size(320, 240)},
    {{"/w:640", "clip.avi", "/w:320"}, Result::Convert, "", {}},
    {{"/f:25", "/F:0x1", "clip.avi"},
     Result::Convert,
     "",
     [] {
       // `/f` and `/F` are the same switch, so the second value replaces 25, and 0x1 is read as
       // hexadecimal.
       Expected e;
       e.fps = 1;
       return e;
     }()},
    {{"/q:250", "clip.avi"},
     Result::Convert,
     "Invalid /q value will be set to 100.\n",
     Quality(100)},
    {{"/q:-0x10", "clip.avi"}, Result::Convert, "Invalid /q value will be set to 1.\n", Quality(1)},
    {{"/q:100", "/Q:1", "clip.avi"}, Result::Convert, "", Quality(1)},
    {{"/t:1500", "clip.avi"}, Result::Convert, "", Time(1500)},
    {{"/t:-1", "clip.avi"}, Result::Convert, "", Time(BlankThumbnailTime)},
    {{"/t:-500", "clip.avi"}, Result::Convert, "", Time(BlankThumbnailTime)},
    {{"/t:99999999999", "clip.avi"}, Result::Convert, "", Time(2147483647)},
    {{"/t:0xFFFFFFFF", "clip.avi"}, Result::Convert, "", Time(2147483647)},
    {{"/t:-99999999999", "clip.avi"}, Result::Convert, "", Time(BlankThumbnailTime)},
    {{"/a", "/S", "clip.avi"},
     Result::Convert,
     "",
     [] {
       // Switches without a value ignore upper and lower case as well.
       Expected e;
       e.adjustSize = false;
       e.smoothing = false;
       return e;
     }()},
    {{"clip"}, Result::Convert, "", Paths("clip", "clip.MOV", "clip.JPG")},
    {{"a.b.c"}, Result::Convert, "", Paths("a.b.c", "a.b.MOV", "a.b.JPG")},
    {{"C:\\old.films\\clip"},
     Result::Convert,
     "",
     Paths("C:\\old.films\\clip", "C:\\old.MOV", "C:\\old.JPG")},
    {{"/tmp/clip.avi", "/q:75"},
     Result::Convert,
     "",
     Paths("/tmp/clip.avi", "/tmp/clip.MOV", "/tmp/clip.JPG")},
    {{"/w/clip"}, Result::Convert, "", Paths("/w/clip", "/w/clip.MOV", "/w/clip.JPG")},
    {{"v.2/clip.mp4"}, Result::Convert, "", Paths("v.2/clip.mp4", "v.2/clip.MOV", "v.2/clip.JPG")},
    {{"caf\xc3\xa9.\xe5\x8b\x95\xe7\x94\xbb.webm"},
     Result::Convert,
     "",
     Paths("caf\xc3\xa9.\xe5\x8b\x95\xe7\x94\xbb.webm", "caf\xc3\xa9.\xe5\x8b\x95\xe7\x94\xbb.MOV",
           "caf\xc3\xa9.\xe5\x8b\x95\xe7\x94\xbb.JPG")},
    {{longName + ".avi"},
     Result::Convert,
     "",
     Paths(longName + ".avi", longName + ".MOV", longName + ".JPG")},
    // Where the outputs go. A folder (ending with "/", or one that exists)
    // takes both, named after the last component of the input's own names;
    // any other path is the movie's, and the thumbnail's by the last ".".
    {{"clip.avi", "/o:out/"},
     Result::Convert,
     "",
     Paths("clip.avi", "out/clip.MOV", "out/clip.JPG")},
    {{"/O:.", "videos/clip.mp4"},
     Result::Convert,
     "",
     Paths("videos/clip.mp4", "./clip.MOV", "./clip.JPG")},
    {{"old.films/clip", "/o:/"},
     Result::Convert,
     "",
     Paths("old.films/clip", "/old.MOV", "/old.JPG")},
    {{"/o:/media/me/CARD/DCIM/100CAMERA/", "/home/me/IMG_0001.MOV"},
     Result::Convert,
     "",
     Paths("/home/me/IMG_0001.MOV", "/media/me/CARD/DCIM/100CAMERA/IMG_0001.MOV",
           "/media/me/CARD/DCIM/100CAMERA/IMG_0001.JPG")},
    {{"clip.avi", "/o:/tmp/missing folder/movie.mov"},
     Result::Convert,
     "",
     Paths("clip.avi", "/tmp/missing folder/movie.mov", "/tmp/missing folder/movie.JPG")},
    {{"clip.avi", "/o:v.2/movie.mov"},
     Result::Convert,
     "",
     Paths("clip.avi", "v.2/movie.mov", "v.2/movie.JPG")},
    {{"/o:first/", "clip.avi", "/o:second.MOV"},
     Result::Convert,
     "",
     Paths("clip.avi", "second.MOV", "second.JPG")},
    {{"/k", "clip.avi"},
     Result::Convert,
     "",
     [] {
       Expected e;
       e.keepShape = true;
       return e;
     }()},
    {{"/K", "/a", "clip.avi"},
     Result::Convert,
     "",
     [] {
       // `/k` leaves the adjusting of sizes alone; it takes `/a` to turn that off.
       Expected e;
       e.keepShape = true;
       e.adjustSize = false;
       return e;
     }()},
    // Not a file name: an empty argument, wherever it is.
    {{"clip.avi", ""}, Result::Convert, "", {}},
    // The largest sizes the movie's track header holds, at a frame rate
    // whose chunk of such pictures still fits a movie.
    {{"/w:32753", "/h:8", "/f:2", "clip.avi"},
     Result::Convert,
     "Invalid /w value will be set to 32760.\n",
     [] {
       // 32753 rounds up to 32760, which is 4095 times 8 and just allowed. 32761 would round up to
       // 32768 and is refused further down. The low rate keeps the chunk small: by the refusals
       // below, a chunk at 30 frames per second has 15 pictures.
       Expected e = Size(32760, 8);
       e.fps = 2;
       return e;
     }()},
    {{"/h:32760", "/w:8", "/f:1", "clip.avi"},
     Result::Convert,
     "",
     [] {
       // The same limit holds for the height. 32760 is a multiple of 8 already, so nothing is
       // printed.
       Expected e = Size(8, 32760);
       e.fps = 1;
       return e;
     }()},
    // Help and the version, wherever they are and whatever else is given.
    {{"--help"}, Result::Help, "", {}},
    {{"-h"}, Result::Help, "", {}},
    {{"-?"}, Result::Help, "", {}},
    {{"/?"}, Result::Help, "", {}},
    {{"clip.avi", "/w:0", "/?"}, Result::Help, "", {}},
    {{"--version"}, Result::Version, "", {}},
    {{"/x", "-V"}, Result::Version, "", {}},
    // Not acceptable: nothing is printed, and what is wrong is told.
    Bad({"/w:0", "clip.avi"}, "/w:0 must be above 0"),
    Bad({"/w:-16", "clip.avi"}, "/w:-16 must be above 0"),
    Bad({"/w:abc", "clip.avi"}, "/w:abc is not a number"),
    Bad({"/w:0x", "clip.avi"}, "/w:0x must be above 0"),
    Bad({"/h:0", "clip.avi"}, "/h:0 must be above 0"),
    Bad({"/H:", "clip.avi"}, "/H: is not a number"),
    Bad({"/f:0", "clip.avi"}, "/f:0 must be above 0"),
    Bad({"/f:-30", "clip.avi"}, "/f:-30 must be above 0"),
    Bad({"/w=320", "clip.avi"}, "/w=320: a ':' goes before the value, as in /w:320"),
    Bad({"/w320", "clip.avi"}, "/w320: a ':' goes before the value, as in /w:320"),
    Bad({"/w", "clip.avi"}, "/w needs a value, as in /w:320"),
    Bad({"/a1", "clip.avi"}, "/a1: /a takes no value"),
    Bad({"/s:", "clip.avi"}, "/s:: /s takes no value"),
    Bad({"/k:on", "clip.avi"}, "/k:on: /k takes no value"),
    Bad({"/x", "clip.avi"}, "unknown switch '/x'"),
    {{"/w:1/2", "clip.avi"}, Result::Convert, "Invalid /w value will be set to 8.\n", Size(8, 240)},
    Bad({"/", "clip.avi"}, "unknown switch '/'"),
    Bad({"clip.avi", "-w:640"}, "unknown switch '-w:640' (switches begin with '/', as in /w:320)"),
    Bad({"-x", "clip.avi"}, "unknown switch '-x'"),
    Bad({"--width=640", "clip.avi"}, "unknown switch '--width=640'"),
    Bad({"-"}, "'-' (standard input) cannot be converted: name the input file"),
    Bad({"/o:", "clip.avi"}, "/o: needs a path, as in /o:out/"),
    Bad({"clip.avi", "/o:out/", "/O:"}, "/O: needs a path, as in /o:out/"),
    Bad({"/o", "clip.avi"}, "/o needs a value, as in /o:out/"),
    Bad({"/o=out", "clip.avi"}, "/o=out: a ':' goes before the value, as in /o:out/"),
    // The first argument at fault is the one told.
    Bad({"/x", "/w:0", "clip.avi"}, "unknown switch '/x'"),
    Bad({""}, "no input file is given"),
    Bad({"/w:640", "/h:480"}, "no input file is given"),
    // Sizes beyond what the track header holds once rounded up, even when
    // the other size would print a message.
    Bad({"/w:32761", "/h:100", "clip.avi"}, "/w:32761 is too large: the width is at most 32760"),
    Bad({"/w:32768", "clip.avi"}, "/w:32768 is too large: the width is at most 32760"),
    Bad({"/h:65536", "clip.avi"}, "/h:65536 is too large: the height is at most 32760"),
    Bad({"/h:2147483647", "clip.avi"}, "/h:2147483647 is too large: the height is at most 32760"),
    Bad({"/w:99999999999", "clip.avi"}, "/w:99999999999 is too large: the width is at most 32760"),
    // Frame rates at which not even one chunk fits a movie.
    Bad({"/f:100000", "clip.avi"},
        "/f:100000 is too high for pictures of 320 x 240: one chunk of 50000 of them may take "
        "more than the 4 GiB a movie holds"),
    Bad({"/f:600001", "clip.avi"},
        "/f:600001 is too high: one chunk would hold 600001 frames, more than the 262144 a "
        "movie holds"),
    Bad({"/w:8192", "/h:8192", "clip.avi"},
        "pictures of 8192 x 8192 are too large at 30 frames per second: one chunk of 15 of "
        "them may take more than the 4 GiB a movie holds"),
    Bad({"/w:8192", "/h:8192", "/f:5", "clip.avi"},
        "/f:5 is too high for pictures of 8192 x 8192: one chunk of 5 of them may take more "
        "than the 4 GiB a movie holds"),
    // Pictures too large at any rate: the size is what is too large.
    Bad({"/w:32760", "/h:32760", "/f:1", "clip.avi"},
        "pictures of 32760 x 32760 are too large: even one of them may take more than the 4 "
        "GiB a movie holds"),
    // Several inputs.
    Bad({"a.mp4", "b.mkv", "/o:out.MOV"},
        "/o:out.MOV is not a folder, and 2 input files are given: with several inputs /o: "
        "names a folder (end it with '/')"),
    // A path that names nothing yet and has no extension: a folder to make
    // (made when it ends with "/" and its own folder exists), or a movie's
    // name without its extension.
    Bad({"clip.avi", "/o:cardx"},
        "/o:cardx does not exist: to put the outputs into a new folder, end the path with '/' "
        "(/o:cardx/); to name the movie, give it its extension (/o:cardx.MOV)"),
    Bad({"clip.avi", "/o:v.2/my movie"},
        "/o:v.2/my movie does not exist: to put the outputs into a new folder, make it first "
        "(mkdir -p 'v.2/my movie') and end the path with '/' (/o:v.2/my movie/); to name the "
        "movie, give it its extension (/o:v.2/my movie.MOV)"),
    Bad({"a.mp4", "b.mkv", "/o:cardx"},
        "/o:cardx is no folder yet: end it with '/' to have it made (/o:cardx/)"),
    Bad({"a.mp4", "b.mkv", "/o:v.2/cardx"},
        "/o:v.2/cardx is no folder yet: make it first (mkdir -p v.2/cardx)"),
};

// Brackets make an empty argument visible as `[]`, and the cut at 40 characters keeps the 300
// letters of `longName` from flooding a failure message.
std::string Describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument.substr(0, 40) + "] ";
  return text;
}

// Returns the parsed command line and puts what was printed into `printed`. The array holds
// pointers into `arguments`, so those strings must stay as they are until the call is over.
CommandLine Parse(const std::vector<std::string>& arguments, std::string& printed) {
  std::vector<const char*> argv = {"tallowick"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // As for `main`, the array ends with a null pointer that is not counted, hence the `size() - 1`
  // below: `clip.avi` alone gives a count of 2.
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  CommandLine commandLine = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
  // Also ends the capture. It has to be fetched before the next one starts, as GoogleTest allows
  // one capture of standard output at a time.
  printed = ::testing::internal::GetCapturedStdout();
  return commandLine;
}

// Goes through the whole table in one test. Most checks are EXPECT, so a wrong row is reported and
// the rest still run.
TEST(CommandLineTest, ParsesNormalisesAndNamesTheOutputs) {
  for (const ParseCase& c : parseCases) {
    // Adds the arguments to each failure of this round, as the line number alone would not tell
    // the row.
    SCOPED_TRACE(Describe(c.arguments));
    std::string printed;
    const CommandLine commandLine = Parse(c.arguments, printed);
    EXPECT_EQ(commandLine.result, c.result);
    // Whatever is not a conversion must print nothing, even if some argument would have led to a
    // message: `/w:32761 /h:100` does not tell that 100 becomes 104.
    if (c.result != Result::Convert) {
      EXPECT_EQ(printed, "");
      // Only bad arguments carry a problem. For help, the version and a call without arguments it
      // has to be empty, whatever the row says.
      EXPECT_EQ(commandLine.problem,
                c.result == Result::UsageForBadArguments ? c.messagesOrProblem : std::string());
      EXPECT_TRUE(commandLine.conversions.empty());
      continue;
    }
    EXPECT_EQ(printed, c.messagesOrProblem);
    // The next line reads the first element, so a wrong count ends the test here.
    ASSERT_EQ(commandLine.conversions.size(), 1u);
    const ConversionSettings& settings = commandLine.conversions[0];
    const Expected& e = c.settings;
    EXPECT_EQ(settings.width, e.width);
    EXPECT_EQ(settings.height, e.height);
    EXPECT_EQ(settings.fps, e.fps);
    EXPECT_EQ(settings.quality, e.quality);
    EXPECT_EQ(settings.thumbnailTime, e.thumbnailTime);
    EXPECT_EQ(settings.adjustSize, e.adjustSize);
    EXPECT_EQ(settings.smoothing, e.smoothing);
    EXPECT_EQ(settings.keepShape, e.keepShape);
    EXPECT_EQ(settings.inputPath, e.inputPath);
    EXPECT_EQ(settings.moviePath, e.moviePath);
    EXPECT_EQ(settings.thumbnailPath, e.thumbnailPath);
  }
}

// A switch holds for all inputs, also those named before it: `a.mp4` comes ahead of `/w:321` and
// still gets the width 328. The messages are printed once, not once for each of the three inputs.
TEST(CommandLineTest, SeveralInputsShareTheSwitchesAndTheirMessages) {
  const std::vector<std::string> arguments = {"a.mp4", "/w:321", "videos/b.mkv", "/tmp/c d.avi",
                                              "/q:0",  "/k",     "/o:out/",      "/F:15"};
  std::string printed;
  const CommandLine commandLine = Parse(arguments, printed);
  ASSERT_EQ(commandLine.result, Result::Convert);
  EXPECT_EQ(printed,
            "Invalid /w value will be set to 328.\n"
            "Invalid /q value will be set to 1.\n");
  // One row for each input, in the order given. The folders of the inputs are dropped, and a space
  // in a name is kept.
  const struct {
    const char* input;
    const char* movie;
    const char* thumbnail;
  } expected[] = {
      {"a.mp4", "out/a.MOV", "out/a.JPG"},
      {"videos/b.mkv", "out/b.MOV", "out/b.JPG"},
      {"/tmp/c d.avi", "out/c d.MOV", "out/c d.JPG"},
  };
  // Has to hold before the loop, which uses one index for both lists.
  ASSERT_EQ(commandLine.conversions.size(), std::size(expected));
  for (size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE(expected[index].input);
    const ConversionSettings& settings = commandLine.conversions[index];
    EXPECT_EQ(settings.inputPath, expected[index].input);
    EXPECT_EQ(settings.moviePath, expected[index].movie);
    EXPECT_EQ(settings.thumbnailPath, expected[index].thumbnail);
    EXPECT_EQ(settings.width, 328);
    // No `/h` was given, so the height is the default and has no message.
    EXPECT_EQ(settings.height, 240);
    EXPECT_EQ(settings.fps, 15);
    EXPECT_EQ(settings.quality, 1);
    EXPECT_TRUE(settings.keepShape);
  }
}

// Running the program on a folder a second time also names the outputs of the first run. An input
// that is an output of another input is left out; inputs that would write the same outputs are
// kept but marked.
TEST(CommandLineTest, LeavesOutTheOutputsOfOtherInputsAndMarksSharedOutputs) {
  const struct {
    std::vector<std::string> arguments;
    // One line for each file left out, in the order of the arguments. When there is just one,
    // `leftOutLine` repeats it; with more, it counts them and says whether they are movies,
    // thumbnails or both.
    std::vector<std::string> leftOut;
    // The one line for them all.
    std::string leftOutLine;
    // Each input converted, with the earlier input whose outputs it shares.
    std::vector<std::pair<std::string, std::string>> conversions;
  } cases[] = {
      // What a second "tallowick *" finds.
      {{"p.JPG", "p.MOV", "p.mp4"},
       {"p.JPG: left out, as it is the thumbnail of p.mp4",
        "p.MOV: left out, as it is the movie of p.mp4"},
       "left out 2 files that are the movies and thumbnails of other inputs",
       {{"p.mp4", ""}}},
      {{"./p.mp4", "p.MOV", "/o:./"},
       {"p.MOV: left out, as it is the movie of ./p.mp4"},
       "p.MOV: left out, as it is the movie of ./p.mp4",
       {{"./p.mp4", ""}}},
      {{"a.MOV", "a.mp4", "b.MOV", "b.mkv"},
       {"a.MOV: left out, as it is the movie of a.mp4",
        "b.MOV: left out, as it is the movie of b.mkv"},
       "left out 2 files that are the movies of other inputs",
       {{"a.mp4", ""}, {"b.mkv", ""}}},
      // Each is the other's output: neither is converted.
      {{"p.MOV", "p.JPG"},
       {"p.MOV: left out, as it is the movie of p.JPG",
        "p.JPG: left out, as it is the thumbnail of p.MOV"},
       "left out 2 files that are the movies and thumbnails of other inputs",
       {}},
      // A phone clip is its own movie, not another input's.
      {{"IMG_1234.MOV", "IMG_1235.MOV"}, {}, "", {{"IMG_1234.MOV", ""}, {"IMG_1235.MOV", ""}}},
      {{"a.mp4", "b.mkv", "a.avi", "a.webm"},
       {},
       "",
       {{"a.mp4", ""}, {"b.mkv", ""}, {"a.avi", "a.mp4"}, {"a.webm", "a.mp4"}}},
      {{"clip.avi", "./clip.avi"}, {}, "", {{"clip.avi", ""}, {"./clip.avi", "clip.avi"}}},
      {{"a/clip.mp4", "b/clip.mp4", "/o:out/"},
       {},
       "",
       {{"a/clip.mp4", ""}, {"b/clip.mp4", "a/clip.mp4"}}},
  };
  // In the first row `p.mp4` leads to p.MOV and p.JPG, which are both inputs, so only `p.mp4`
  // remains. Paths are matched beyond their spelling: with `/o:./` the movie is `./p.MOV`, and the
  // input `p.MOV` still counts as that file. Where several inputs share outputs, the first of them
  // is named: `a.webm` points to `a.mp4`, not to `a.avi`.
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.arguments));
    std::string printed;
    const CommandLine commandLine = Parse(c.arguments, printed);
    // A command line is still a conversion when every input has been left out, as in the row of
    // p.MOV and p.JPG.
    ASSERT_EQ(commandLine.result, Result::Convert) << commandLine.problem;
    EXPECT_EQ(commandLine.leftOut, c.leftOut);
    EXPECT_EQ(commandLine.leftOutLine, c.leftOutLine);
    std::vector<std::pair<std::string, std::string>> conversions;
    for (const ConversionSettings& settings : commandLine.conversions) {
      // Gathered into pairs so that one comparison covers the number of conversions, their order
      // and their partners. An empty second string means that no earlier input has the same
      // outputs.
      conversions.emplace_back(settings.inputPath, settings.sameOutputsAs);
    }
    EXPECT_EQ(conversions, c.conversions);
  }
}

// The parser has to replace the `~` itself, since a shell does not expand one in the middle of a
// word such as `/o:~/card/`.
TEST(CommandLineTest, TakesATildeAtTheStartOfAnOutputPathForTheHomeFolder) {
  const char* const home = std::getenv("HOME");
  // A copy, because the text behind the pointer from `getenv` may change with the next `setenv`. A
  // std::string cannot be made from a null pointer, hence the check.
  const std::string savedHome = home != nullptr ? home : "";
  // The 1 replaces a value that is there already. A fixed folder makes the expected paths the same
  // on every machine.
  setenv("HOME", "/home/me", 1);
  const struct {
    const char* outputSwitch;
    const char* moviePath;
  } cases[] = {
      {"/o:~/card/", "/home/me/card/clip.MOV"},
      {"/o:~/clip.mov", "/home/me/clip.mov"},
      {"/o:~/", "/home/me/clip.MOV"},
      // Not the home folder: a name of its own.
      {"/o:~me.mov", "~me.mov"},
      {"/o:out/~/", "out/~/clip.MOV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputSwitch);
    std::string printed;
    const CommandLine commandLine = Parse({"clip.avi", c.outputSwitch}, printed);
    ASSERT_EQ(commandLine.result, Result::Convert) << commandLine.problem;
    EXPECT_EQ(commandLine.conversions.at(0).moviePath, c.moviePath);
  }
  // Unset, not empty: with no home folder to put in, the path must be refused rather than used
  // with its `~`.
  unsetenv("HOME");
  std::string printed;
  const CommandLine withoutHome = Parse({"clip.avi", "/o:~/card/"}, printed);
  EXPECT_EQ(withoutHome.result, Result::UsageForBadArguments);
  EXPECT_EQ(withoutHome.problem, "/o:~/card/: ~ stands for the home folder, but HOME is not set");
  // `home` is only tested for null here; the value comes from the copy. If HOME was not set at the
  // start, leaving it unset is already the earlier state.
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

// A prefix sets the base: 0x or 0X hexadecimal, a leading 0 octal, otherwise decimal. Reading
// stops at the first character that is no digit of that base, so `019` is 1, `08` is 0 and `12ab`
// is 12. Blanks and one sign may come first, but a blank or a second sign behind the sign gives 0.
TEST(CommandLineTest, ReadsNumbersInTheirOwnBaseAndClampsThem) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"42", 42},
      {" \t+42", 42},
      {"-42", -42},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x", 0},
      {"0xg", 0},
      {"017", 15},
      {"019", 1},
      {"08", 0},
      {"12ab", 12},
      {"- 7", 0},
      {"+-7", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"0x7FFFFFFF", INT32_MAX},
      {"0x80000000", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-0x80000001", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"-077777777777777777777777777", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Text without a number gives 0 here, not an error. That `/w:abc` is told apart from `/w:0` is
    // checked in the table of command lines.
    EXPECT_EQ(ReadSwitchNumber(c.text), c.value);
    // The C library agrees, once its wider result is clamped.
    long long wide = std::strtoll(c.text, nullptr, 0);
    // `long long` holds 2147483648 exactly, so the clamp can see that it is one too many. A number
    // beyond even that range comes back from `strtoll` as the largest or smallest `long long`,
    // which the same comparison brings to INT32_MAX or INT32_MIN.
    EXPECT_EQ(c.value, wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : wide);
  }
}

TEST(CommandLineTest, PrintsTheUsageTextExactly) {
  ::testing::internal::CaptureStdout();
  // Only standard output is captured, so usage text sent to standard error would be missed and
  // fail the comparison.
  PrintUsage();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), testing::ExpectedUsageText());
}

}  // namespace
}  // namespace tallowick
