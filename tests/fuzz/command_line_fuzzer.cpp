// The command line with the output paths: the input's bytes are the
// arguments, separated by zero bytes. Whatever they are, the parser must
// give either settings that a run can take or one line that says what is
// wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "common/files/replaceable_output.h"
#include "driver/command_line/command_line.h"
#include "driver/command_line/conversion_settings.h"
#include "driver/outputs/output_paths.h"
#include "movie/movie_limits.h"

namespace {

// More would only make each run slower.
constexpr size_t mostArguments = 64;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "command_line_fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = {"tallowick"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < mostArguments; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (!current.empty() && arguments.size() < mostArguments) arguments.push_back(current);
  return arguments;
}

bool HoldsLineBreak(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find('\n') != std::string::npos) return true;
  }
  return false;
}

void CheckSettings(const tallowick::ConversionSettings& settings) {
  if (settings.width <= 0 || settings.width % 8 != 0 || settings.height <= 0 ||
      settings.height % 8 != 0) {
    Finding("a size of " + std::to_string(settings.width) + " x " +
            std::to_string(settings.height) + " was accepted");
  }
  if (settings.fps <= 0) {
    Finding("a frame rate of " + std::to_string(settings.fps) + " was accepted");
  }
  if (!tallowick::FirstChunkFits(tallowick::ChunkParametersFor(settings.fps), settings.width,
                                 settings.height)) {
    Finding("settings without room for one chunk were accepted");
  }
  if (settings.quality < 1 || settings.quality > 100) {
    Finding("a quality of " + std::to_string(settings.quality) + " was accepted");
  }
  if (settings.thumbnailTime > 0x7FFFFFFFu &&
      settings.thumbnailTime != tallowick::BlankThumbnailTime) {
    Finding("a thumbnail time of " + std::to_string(settings.thumbnailTime) + " was accepted");
  }
  if (settings.inputPath.empty() || settings.moviePath.empty() || settings.thumbnailPath.empty()) {
    Finding("an input or output path is empty");
  }
}

void CheckParsed(const std::vector<std::string>& arguments) {
  std::vector<const char*> vector;
  for (const std::string& argument : arguments) vector.push_back(argument.c_str());
  vector.push_back(nullptr);
  const tallowick::CommandLine parsed =
      tallowick::ParseCommandLine(static_cast<int>(arguments.size()), vector.data());
  switch (parsed.result) {
    case tallowick::CommandLineResult::Convert:
      // Every input may be left out, as another one's movie or thumbnail.
      if (parsed.conversions.empty() && parsed.leftOut.empty())
        Finding("a conversion without inputs was accepted");
      for (size_t later = 0; later < parsed.conversions.size(); ++later) {
        CheckSettings(parsed.conversions[later]);
        for (size_t earlier = 0; earlier < later; ++earlier) {
          // A later input with an earlier one's outputs is marked, to be
          // refused at its turn.
          if (tallowick::NameTheSameEntry(parsed.conversions[earlier].moviePath,
                                          parsed.conversions[later].moviePath) &&
              parsed.conversions[later].sameOutputsAs.empty()) {
            Finding("two inputs share the movie " + parsed.conversions[later].moviePath);
          }
        }
      }
      break;
    case tallowick::CommandLineResult::UsageForBadArguments:
      // The problem quotes arguments as they stand, line breaks and all.
      if (parsed.problem.empty() ||
          (parsed.problem.find('\n') != std::string::npos && !HoldsLineBreak(arguments))) {
        Finding("the problem is not one line: '" + parsed.problem + "'");
      }
      break;
    case tallowick::CommandLineResult::UsageWithoutArguments:
      if (arguments.size() > 1) Finding("arguments were taken for none");
      break;
    case tallowick::CommandLineResult::Help:
    case tallowick::CommandLineResult::Version:
      break;
  }
}

// The first two arguments as an input and an output path.
void CheckOutputPaths(const std::vector<std::string>& arguments) {
  const std::string input = arguments.size() > 1 ? arguments[1] : "";
  const std::string output = arguments.size() > 2 ? arguments[2] : "";
  const tallowick::OutputPaths paths = tallowick::DeriveOutputPaths(input, output);
  if (paths.moviePath.empty() || paths.thumbnailPath.empty()) {
    Finding("an output path made from '" + input + "' and '" + output + "' is empty");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> arguments = Arguments(data, size);
  CheckParsed(arguments);
  CheckOutputPaths(arguments);
  return 0;
}
