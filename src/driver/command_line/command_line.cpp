#include "driver/command_line/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/chunk_parameters.h"
#include "common/files/replaceable_output.h"
#include "driver/command_line/switch_number.h"
#include "driver/console/console_texts.h"
#include "driver/outputs/camera_card.h"
#include "driver/outputs/output_paths.h"
#include "movie/movie_limits.h"

namespace tallowick {
namespace {

// The movie's track header gives the size as 16.16 fixed-point numbers,
// which readers take as signed: a size is at most the multiple of 8 below
// 32,768.
constexpr int32_t largestSize = 32767 / 8 * 8;

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsHelpArgument(const char* argument) {
  for (const char* form : {"--help", "-h", "-?", "/?"}) {
    if (std::strcmp(argument, form) == 0) return true;
  }
  return false;
}

bool IsVersionArgument(const char* argument) {
  return std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0;
}

// The switches that take a number, with the example each message shows.
struct ValuedSwitch {
  char letter;
  const char* example;
};
constexpr ValuedSwitch valuedSwitches[] = {
    {'w', "/w:320"}, {'h', "/h:240"}, {'f', "/f:30"}, {'q', "/q:75"}, {'t', "/t:0"},
};
// The one switch whose value is a path.
constexpr char outputSwitch = 'o';
constexpr const char* outputExample = "/o:out/";
// The switches without a value.
constexpr char flagSwitches[] = {'a', 's', 'k'};

const ValuedSwitch* FindValuedSwitch(char letter) {
  for (const ValuedSwitch& candidate : valuedSwitches) {
    if (candidate.letter == letter) return &candidate;
  }
  return nullptr;
}

bool IsFlagSwitch(char letter) {
  return std::memchr(flagSwitches, letter, sizeof flagSwitches) != nullptr && letter != '\0';
}

bool IsSwitchLetter(char letter) {
  return FindValuedSwitch(letter) != nullptr || IsFlagSwitch(letter) || letter == outputSwitch;
}

// What the command line says, switch by switch, before it is checked as a
// whole.
struct Gathered {
  ConversionSettings settings;
  int32_t thumbnailTime = 0;
  std::vector<std::string> inputs;
  // The last argument that set each of these, as given; empty for none.
  std::string widthArgument;
  std::string heightArgument;
  std::string fpsArgument;
  std::string outputArgument;
};

// An /o: path with a leading "~" or "~/" taken as the home folder, which
// the shell does not expand there. False when HOME is not set.
bool ExpandHome(std::string& path) {
  if (path != "~" && path.rfind("~/", 0) != 0) return true;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return false;
  path = home + path.substr(1);
  return true;
}

// Applies one switch ("/" and what follows); gives what is wrong with it, or
// an empty text.
std::string ApplySwitch(const char* argument, Gathered& gathered) {
  ConversionSettings& settings = gathered.settings;
  const char letter = LowerCase(argument[1]);
  if (IsFlagSwitch(letter)) {
    if (argument[2] != '\0') {
      return std::string(argument) + ": /" + letter + " takes no value";
    }
    switch (letter) {
      case 'a':
        settings.adjustSize = false;
        break;
      case 's':
        settings.smoothing = false;
        break;
      default:
        settings.keepShape = true;
        break;
    }
    return {};
  }
  if (letter == outputSwitch) {
    if (argument[2] == ':' && argument[3] != '\0') {
      std::string path = argument + 3;
      if (!ExpandHome(path)) {
        return std::string(argument) + ": ~ stands for the home folder, but HOME is not set";
      }
      settings.outputPath = std::move(path);
      gathered.outputArgument = argument;
      return {};
    }
    if (argument[2] == ':') return std::string(argument) + " needs a path, as in " + outputExample;
  }
  const ValuedSwitch* valued = FindValuedSwitch(letter);
  if (valued == nullptr && letter != outputSwitch) {
    return "unknown switch '" + std::string(argument) + "'";
  }
  const char* example = valued != nullptr ? valued->example : outputExample;
  if (argument[2] == '\0') return std::string(argument) + " needs a value, as in " + example;
  if (argument[2] != ':') {
    return std::string(argument) + ": a ':' goes before the value, as in " + example;
  }
  const int32_t value = ReadSwitchNumber(argument + 3);
  switch (letter) {
    case 'w':
      settings.width = value;
      gathered.widthArgument = argument;
      break;
    case 'h':
      settings.height = value;
      gathered.heightArgument = argument;
      break;
    case 'f':
      settings.fps = value;
      gathered.fpsArgument = argument;
      break;
    case 'q':
      settings.quality = value;
      break;
    default:
      gathered.thumbnailTime = value;
      break;
  }
  return {};
}

// What is wrong with an argument that begins with "-" and asks for neither
// help nor the version.
std::string DashArgumentProblem(const char* argument) {
  if (argument[1] == '\0') {
    return "'-' (standard input) cannot be converted: name the input file";
  }
  std::string problem = "unknown switch '" + std::string(argument) + "'";
  const char letter = LowerCase(argument[1]);
  if (IsSwitchLetter(letter)) {
    const ValuedSwitch* valued = FindValuedSwitch(letter);
    const std::string example = valued != nullptr        ? valued->example
                                : letter == outputSwitch ? outputExample
                                                         : std::string("/") + letter;
    problem += " (switches begin with '/', as in " + example + ")";
  }
  return problem;
}

// An absolute path begins with "/" like a switch but holds a further "/";
// a valued switch keeps its form even when its value holds one.
bool IsAbsolutePath(const char* argument) {
  if (argument[0] != '/') return false;
  const char letter = LowerCase(argument[1]);
  const bool valuedSwitchForm = argument[1] != '\0' && argument[2] == ':' &&
                                (FindValuedSwitch(letter) != nullptr || letter == outputSwitch);
  return !valuedSwitchForm && std::strchr(argument + 1, '/') != nullptr;
}

int64_t RoundedUpToEight(int32_t value) { return (int64_t{value} + 7) / 8 * 8; }

// Rounds a size up to a multiple of 8; true when that changed it.
bool RoundUpToEight(int32_t& size) {
  if (size % 8 == 0) return false;
  size = static_cast<int32_t>(RoundedUpToEight(size));
  return true;
}

// What is wrong with a width, height or frame rate that must be above 0,
// from the argument that set it.
std::string NotPositiveProblem(const std::string& argument) {
  if (!HoldsSwitchNumber(argument.c_str() + 3)) return argument + " is not a number";
  return argument + " must be above 0";
}

std::string SizeTooLargeProblem(const std::string& argument, const char* what) {
  return argument + " is too large: the " + what + " is at most " + std::to_string(largestSize);
}

// What is wrong with the frame rate and size together when not even one
// chunk fits a movie; empty when it does.
std::string ChunkRoomProblem(const Gathered& gathered) {
  const ConversionSettings& settings = gathered.settings;
  const int32_t width = static_cast<int32_t>(RoundedUpToEight(settings.width));
  const int32_t height = static_cast<int32_t>(RoundedUpToEight(settings.height));
  const ChunkParameters chunk = ChunkParametersFor(settings.fps);
  if (FirstChunkFits(chunk, width, height)) return {};
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // One frame a chunk (1 frame per second) is the least any rate asks for.
  if (!FirstChunkFits(ChunkParametersFor(1), width, height)) {
    return "pictures of " + size +
           " are too large: even one of them may take more than the 4 GiB a movie holds";
  }
  const std::string frames = std::to_string(chunk.framesPerChunk);
  if (chunk.framesPerChunk > sampleSizeTableCapacity) {
    return gathered.fpsArgument + " is too high: one chunk would hold " + frames +
           " frames, more than the " + std::to_string(sampleSizeTableCapacity) + " a movie holds";
  }
  const std::string subject = !gathered.fpsArgument.empty()
                                  ? gathered.fpsArgument + " is too high for pictures of " + size
                                  : "pictures of " + size + " are too large at " +
                                        std::to_string(settings.fps) + " frames per second";
  return subject + ": one chunk of " + frames +
         " of them may take more than the 4 GiB a movie holds";
}

std::string DescribeInputCount(size_t count) { return std::to_string(count) + " input files"; }

// `text` as one word for the shell.
std::string ShellWord(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./+-,:@%") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// An /o: path that names nothing yet and whose last part has no extension
// may be meant as a new folder or as the movie's name: what to do for
// either; empty for any other path.
std::string UnclearOutputProblem(const Gathered& gathered) {
  const std::string& path = gathered.settings.outputPath;
  if (path.empty() || path.back() == '/') return {};
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0 || errno != ENOENT) return {};
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.find('.', 1) != std::string::npos) return {};
  const std::string& argument = gathered.outputArgument;
  // A folder whose own folder exists is made for a path that ends with "/".
  const bool madeWithSlash = !OutputFolderToMake(path + "/").empty();
  if (gathered.inputs.size() > 1) {
    return argument + " is no folder yet: " +
           (madeWithSlash ? "end it with '/' to have it made (" + argument + "/)"
                          : "make it first (mkdir -p " + ShellWord(path) + ")");
  }
  const std::string newFolder = madeWithSlash
                                    ? "end the path with '/' (" + argument + "/)"
                                    : "make it first (mkdir -p " + ShellWord(path) +
                                          ") and end the path with '/' (" + argument + "/)";
  return argument + " does not exist: to put the outputs into a new folder, " + newFolder +
         "; to name the movie, give it its extension (" + argument + ".MOV)";
}
// An /o: path that names the movie (not a folder) but can never take it:
// an existing device, pipe or socket (or a link to one), or a name for the
// movie or the thumbnail made from it that is longer than its folder takes.
// What to do instead; empty for any other path.
std::string ImpossibleOutputProblem(const Gathered& gathered) {
  const std::string& path = gathered.settings.outputPath;
  if (path.empty() || NamesAFolder(path)) return {};
  const std::string& argument = gathered.outputArgument;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return argument + " is not a file: give /o: a file or a folder";
  }
  const OutputPaths outputs = DeriveOutputPaths("", path);
  for (const std::string& name : {outputs.moviePath, outputs.thumbnailPath}) {
    const long longest = LongestNameIn(name);
    const size_t bytes = name.size() - (name.rfind('/') + 1);
    if (longest <= 0 || bytes <= static_cast<size_t>(longest)) continue;
    return argument + " makes the " + (name == outputs.moviePath ? "movie" : "thumbnail") +
           " a name of " + std::to_string(bytes) + " bytes, more than its folder takes (" +
           std::to_string(longest) + "): give /o: a shorter name";
  }
  return {};
}

// Checks the gathered values together; gives the first thing wrong, or an
// empty text.
std::string CheckTogether(const Gathered& gathered) {
  const ConversionSettings& settings = gathered.settings;
  if (settings.width <= 0) return NotPositiveProblem(gathered.widthArgument);
  if (settings.height <= 0) return NotPositiveProblem(gathered.heightArgument);
  if (settings.fps <= 0) return NotPositiveProblem(gathered.fpsArgument);
  if (gathered.inputs.empty()) return "no input file is given";
  if (RoundedUpToEight(settings.width) > largestSize) {
    return SizeTooLargeProblem(gathered.widthArgument, "width");
  }
  if (RoundedUpToEight(settings.height) > largestSize) {
    return SizeTooLargeProblem(gathered.heightArgument, "height");
  }
  std::string chunkProblem = ChunkRoomProblem(gathered);
  if (!chunkProblem.empty()) return chunkProblem;
  std::string unclearOutput = UnclearOutputProblem(gathered);
  if (!unclearOutput.empty()) return unclearOutput;
  std::string impossibleOutput = ImpossibleOutputProblem(gathered);
  if (!impossibleOutput.empty()) return impossibleOutput;
  if (gathered.inputs.size() > 1 && !settings.outputPath.empty() &&
      !NamesAFolder(settings.outputPath)) {
    return "/o:" + settings.outputPath + " is not a folder, and " +
           DescribeInputCount(gathered.inputs.size()) +
           " are given: with several inputs /o: names a folder (end it with '/')";
  }
  return {};
}

// One input with the names of its outputs.
struct PlannedInput {
  std::string input;
  OutputPaths outputs;
};

// The line for the inputs left out, of which `thumbnails` are thumbnails.
std::string LeftOutLine(const std::vector<std::string>& leftOut, size_t thumbnails) {
  if (leftOut.size() <= 1) return leftOut.empty() ? std::string() : leftOut.front();
  const char* what = thumbnails == 0                ? "movies"
                     : thumbnails == leftOut.size() ? "thumbnails"
                                                    : "movies and thumbnails";
  return "left out " + std::to_string(leftOut.size()) + " files that are the " + what +
         " of other inputs";
}

// Leaves out every input that is the movie or the thumbnail of another
// input (as the outputs of an earlier run over the same files are), with a
// line for each and one for them all; the input named is one that stays,
// where there is one.
std::vector<PlannedInput> LeaveOutOutputs(const std::vector<PlannedInput>& planned,
                                          std::vector<std::string>& leftOut,
                                          std::string& leftOutLine) {
  // For each input, the other input whose output it is, or -1.
  std::vector<int> writtenBy(planned.size(), -1);
  std::vector<bool> asThumbnail(planned.size(), false);
  for (size_t index = 0; index < planned.size(); ++index) {
    for (size_t other = 0; other < planned.size(); ++other) {
      if (other == index) continue;
      const bool movie = NameTheSameEntry(planned[index].input, planned[other].outputs.moviePath);
      if (movie || NameTheSameEntry(planned[index].input, planned[other].outputs.thumbnailPath)) {
        writtenBy[index] = static_cast<int>(other);
        asThumbnail[index] = !movie;
        break;
      }
    }
  }
  std::vector<PlannedInput> kept;
  size_t thumbnails = 0;
  for (size_t index = 0; index < planned.size(); ++index) {
    if (writtenBy[index] < 0) {
      kept.push_back(planned[index]);
      continue;
    }
    // Named after an input that is converted, where one writes it too.
    size_t writer = static_cast<size_t>(writtenBy[index]);
    for (size_t other = 0; other < planned.size(); ++other) {
      if (other != index && writtenBy[other] < 0 &&
          NameTheSameEntry(planned[index].input, asThumbnail[index]
                                                     ? planned[other].outputs.thumbnailPath
                                                     : planned[other].outputs.moviePath)) {
        writer = other;
        break;
      }
    }
    leftOut.push_back(planned[index].input + ": left out, as it is the " +
                      (asThumbnail[index] ? "thumbnail" : "movie") + " of " +
                      planned[writer].input);
    if (asThumbnail[index]) ++thumbnails;
  }
  leftOutLine = LeftOutLine(leftOut, thumbnails);
  return kept;
}

CommandLine BadArguments(std::string problem) {
  CommandLine commandLine;
  commandLine.result = CommandLineResult::UsageForBadArguments;
  commandLine.problem = std::move(problem);
  return commandLine;
}

}  // namespace

CommandLine ParseCommandLine(int argumentCount, const char* const* arguments) {
  CommandLine commandLine;
  if (argumentCount < 2) {
    commandLine.result = CommandLineResult::UsageWithoutArguments;
    return commandLine;
  }
  for (int index = 1; index < argumentCount; ++index) {
    if (IsHelpArgument(arguments[index]) || IsVersionArgument(arguments[index])) {
      commandLine.result =
          IsHelpArgument(arguments[index]) ? CommandLineResult::Help : CommandLineResult::Version;
      return commandLine;
    }
  }

  Gathered gathered;
  gathered.thumbnailTime = static_cast<int32_t>(gathered.settings.thumbnailTime);
  for (int index = 1; index < argumentCount; ++index) {
    const char* argument = arguments[index];
    if (argument[0] == '\0') continue;  // names no file
    if (argument[0] == '-') return BadArguments(DashArgumentProblem(argument));
    if (argument[0] != '/' || IsAbsolutePath(argument)) {
      gathered.inputs.push_back(argument);
      continue;
    }
    std::string problem = ApplySwitch(argument, gathered);
    if (!problem.empty()) return BadArguments(std::move(problem));
  }
  std::string problem = CheckTogether(gathered);
  if (!problem.empty()) return BadArguments(std::move(problem));

  const CardFolder card = FindCardFolder(gathered.settings.outputPath);
  if (card.kind == CardFolder::Kind::Refused) {
    return BadArguments(gathered.outputArgument + " " + card.problem);
  }
  std::vector<PlannedInput> planned;
  for (const std::string& input : gathered.inputs) {
    planned.push_back({input, card.kind == CardFolder::Kind::Card
                                  ? OutputPaths{}
                                  : DeriveOutputPaths(input, gathered.settings.outputPath)});
  }
  // On a card every output gets a name of its own.
  if (card.kind != CardFolder::Kind::Card)
    planned = LeaveOutOutputs(planned, commandLine.leftOut, commandLine.leftOutLine);

  // Every input has the same switches: normalised once, with one message.
  ConversionSettings& shared = gathered.settings;
  if (RoundUpToEight(shared.width)) {
    std::printf(texts::invalidWidth, shared.width);
  }
  if (RoundUpToEight(shared.height)) {
    std::printf(texts::invalidHeight, shared.height);
  }
  if (shared.quality < 1 || shared.quality > 100) {
    shared.quality = shared.quality < 1 ? 1 : 100;
    std::printf(texts::invalidQuality, shared.quality);
  }
  shared.thumbnailTime = gathered.thumbnailTime < 0 ? BlankThumbnailTime
                                                    : static_cast<uint32_t>(gathered.thumbnailTime);
  for (size_t index = 0; index < planned.size(); ++index) {
    ConversionSettings conversion = shared;
    conversion.inputPath = planned[index].input;
    conversion.cardFolder = card.folderPath;
    conversion.moviePath = planned[index].outputs.moviePath;
    conversion.thumbnailPath = planned[index].outputs.thumbnailPath;
    // Two inputs with the same outputs (a.mp4 and a.mkv): the first has them.
    for (size_t earlier = 0; earlier < index && !conversion.moviePath.empty(); ++earlier) {
      if (NameTheSameEntry(planned[earlier].outputs.moviePath, conversion.moviePath)) {
        conversion.sameOutputsAs = planned[earlier].input;
        break;
      }
    }
    commandLine.conversions.push_back(std::move(conversion));
  }
  commandLine.result = CommandLineResult::Convert;
  return commandLine;
}

}  // namespace tallowick
