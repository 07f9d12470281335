// The converter's command line: the input file names and the switches, read
// into the settings of one conversion per input.
#pragma once

#include <string>
#include <vector>

#include "driver/command_line/conversion_settings.h"

namespace tallowick {

enum class CommandLineResult {
  Convert,                // `conversions` holds one complete record per input
  UsageWithoutArguments,  // nothing was given
  UsageForBadArguments,   // the arguments are not acceptable: `problem` says why
  Help,                   // --help, -h, -? or /? was given
  Version,                // --version or -V was given
};

struct CommandLine {
  CommandLineResult result = CommandLineResult::UsageForBadArguments;
  // For `UsageForBadArguments`: the argument at fault and what is wrong
  // with it, as one line for the user without the program's name or a line
  // break ("unknown switch '-w'", "/w:abc is not a number").
  std::string problem;
  // For `Convert`: the inputs in the order given, each with the same
  // switches and its own output paths (chosen by the run for a card). An
  // input whose outputs another one before it already has is marked
  // (`sameOutputsAs`).
  std::vector<ConversionSettings> conversions;
  // For `Convert`: the inputs left out because they are the movie or the
  // thumbnail of another input, each as one line for the user without the
  // program's name ("p.MOV: left out, ...").
  std::vector<std::string> leftOut;
  // The one line that tells the user of them all: the line of the one left
  // out, or for several how many ("left out 12 files that are the movies
  // and thumbnails of other inputs"); empty when none is.
  std::string leftOutLine;
};

// Parses the argument vector (element 0 skipped). A help or version
// argument anywhere decides, whatever else is given. Otherwise every
// argument is checked, then the values together; only when all is well are
// the normalisation messages printed, once for all inputs. A "~" or "~/" at
// the start of an /o: path stands for the home folder ($HOME).
CommandLine ParseCommandLine(int argumentCount, const char* const* arguments);
// The usage text to standard output.
void PrintUsage();

}  // namespace tallowick
