// Small media files made with the ffmpeg tool for the intake tests, and the
// facts that a correct decoding of each must show.
#pragma once

#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace tallowick::testing {

struct InputCase {
  std::string name;       // file name, extension included
  std::string arguments;  // ffmpeg arguments before the output path
  int width;              // pictures as shown, after any turn
  int height;
  double framesPerSecond;
  double seconds;         // the pictures' length
  double firstPictureAt;  // start time of the first picture, in seconds
  bool hasSound;
  bool testPattern;  // red box top left, green box bottom right, as shown
  // Clockwise turn written into the movie track's display matrix afterwards,
  // as phones do for clips shot upright.
  int displayRotation = 0;
};

// The kinds of files the converter must take.
const std::vector<InputCase>& PlayableInputs();

// Makes the file `name` in `folder` with the ffmpeg tool, `arguments` being
// everything before the output path (quoted for the shell where need be);
// the path, or empty when ffmpeg failed. A file made from lavfi sources
// alone is made once for a run of the tests (support/made_media.h).
std::string MakeFileWithFfmpeg(const TemporaryFolder& folder, const std::string& name,
                               const std::string& arguments);

// Makes `sample` in `folder` with the ffmpeg tool; the path, or empty when
// ffmpeg failed.
std::string MakeMediaFile(const TemporaryFolder& folder, const InputCase& sample);

// Runs a shell command line and gives its standard output.
std::string ShellOutput(const std::string& commandLine);

// `text` quoted for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace tallowick::testing
