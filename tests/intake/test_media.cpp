/*
 * Builds ffmpeg command lines as text and runs them through the shell to make the sample clips.
 * The sample table holds each clip's arguments next to the facts a decoding must show, so the two
 * have to be changed together. A sample goes through the general file maker first and has its
 * display turn written into the finished file after that. An empty path reports failure at either
 * step.
 */
#include "test_media.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/display_rotation.h"
#include "support/file_contents.h"
#include "support/made_media.h"
#include "support/process_runner.h"

namespace tallowick::testing {

namespace {

// A moving test picture with a red 16 x 16 box in its top-left corner and a
// green one in its bottom-right corner.
std::string Pattern(const std::string& size, const std::string& rate, double seconds,
                    const std::string& resize = "") {
  // The boxes are drawn after `resize`, so they stay 16 x 16 and sit in the corners of the final
  // picture: with ",scale=175:143" the green one starts at x = 159, y = 127. The double quotes are
  // for the shell, which gets these arguments as they stand.
  return "-f lavfi -i \"testsrc2=s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds) +
         resize +
         ",drawbox=x=0:y=0:w=16:h=16:color=0xFF0000:t=fill"
         ",drawbox=x=iw-16:y=ih-16:w=16:h=16:color=0x00FF00:t=fill\"";
}

std::string Sine(double seconds, int rate = 44100) {
  return "-f lavfi -i \"sine=frequency=440:sample_rate=" + std::to_string(rate) +
         ":duration=" + std::to_string(seconds) + "\"";
}

}  // namespace

const std::vector<InputCase>& PlayableInputs() {
  // Sizes are those after the turn: turned_90 is coded as 160 x 120 and listed as 120 x 160. In
  // sound_ahead, -itsoffset 3 delays only the input after it, the pictures, so 5 seconds of sound
  // cover the 3 second wait and the 2 seconds of pictures.
  static const std::vector<InputCase> samples = {
      {"mjpeg_pcm.avi",
       Pattern("176x144", "25", 2) + " " + Sine(2) + " -c:v mjpeg -q:v 3 -c:a pcm_s16le", 176, 144,
       25, 2, 0, true, true},
      {"mpeg4_mp3.avi",
       Pattern("160x120", "25", 2) + " " + Sine(2) + " -c:v mpeg4 -q:v 3 -c:a libmp3lame", 160, 120,
       25, 2, 0, true, true},
      {"h264_aac.mp4",
       Pattern("160x120", "30", 2) + " " + Sine(2) +
           " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac",
       160, 120, 30, 2, 0, true, true},
      {"vp8_vorbis.webm",
       Pattern("160x120", "25", 2) + " " + Sine(2, 48000) + " -c:v libvpx -b:v 300k -c:a libvorbis",
       160, 120, 25, 2, 0, true, true},
      {"late_start.ts",
       Pattern("160x120", "25", 2) + " " + Sine(2) +
           " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -output_ts_offset 11",
       160, 120, 25, 2, 0, true, true},
      {"theora_vorbis.ogg",
       Pattern("160x120", "25", 2) + " " + Sine(2) + " -c:v libtheora -q:v 8 -c:a libvorbis", 160,
       120, 25, 2, 0, true, true},
      {"no_sound_60.mp4",
       Pattern("160x120", "60", 2) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 160, 120,
       60, 2, 0, false, true},
      {"odd_size_2997.avi",
       Pattern("176x144", "30000/1001", 2, ",scale=175:143") + " " + Sine(2, 8000) +
           " -c:v mjpeg -q:v 3 -c:a pcm_u8 -ac 1",
       175, 143, 30000.0 / 1001, 2, 0, true, true},
      {"sound_ahead.mkv",
       "-itsoffset 3 " + Pattern("160x120", "25", 2) + " " + Sine(5) +
           " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libopus -max_interleave_delta 0",
       160, 120, 25, 2, 3, true, true},
      {"turned_90.mp4",
       Pattern("160x120", "30", 1) + " " + Sine(1) +
           " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac",
       120, 160, 30, 1, 0, true, false, 90},
      {"turned_180.mp4",
       Pattern("160x120", "30", 1) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 160, 120,
       30, 1, 0, false, false, 180},
      {"turned_270.mp4",
       Pattern("160x120", "30", 1) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p", 120, 160,
       30, 1, 0, false, false, 270},
  };
  return samples;
}

std::string MakeFileWithFfmpeg(const TemporaryFolder& folder, const std::string& name,
                               const std::string& arguments) {
  const std::string path = folder.File(name);
  // The target is a parameter so that MakeMediaOnce can be handed the command itself. Only the
  // target is quoted here; `arguments` must already be fit for the shell.
  const auto make = [&arguments](const std::string& target) {
    return RunShell("ffmpeg -nostdin -v error -y " + arguments + " " + ShellQuoted(target));
  };
  const bool made =
      MadeFromFiltersAlone(arguments) ? MakeMediaOnce(arguments, path, make) : make(path);
  return made ? path : "";
}

std::string MakeMediaFile(const TemporaryFolder& folder, const InputCase& sample) {
  const std::string path = MakeFileWithFfmpeg(folder, sample.name, sample.arguments);
  if (path.empty()) return "";
  // A turn of 0 leaves the file untouched. A turn that can't be written also gives an empty path,
  // though the file was made.
  if (sample.displayRotation != 0 && !WriteDisplayRotation(path, sample.displayRotation)) return "";
  return path;
}

std::string ShellOutput(const std::string& commandLine) {
  // The exit status is not passed on, so callers must judge by the output alone.
  ProcessResult result = RunProcess({"/bin/sh", "-c", commandLine});
  return result.standardOutput;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace tallowick::testing
