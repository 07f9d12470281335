// The converter from end to end on the same kinds of files, its movie and
// thumbnail read back with ffprobe and the ffmpeg tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

using testing::InputCase;

// The defaults of the converter: 320 x 240 at 30 frames per second, so 15
// frames and 4000 bytes of sound to a chunk.
constexpr int kFramesPerSecond = 30;
constexpr int kFramesPerChunk = 15;
constexpr int kSoundBytesPerChunk = 4000;

std::string Probe(const std::string& arguments, const std::string& path) {
  return testing::ShellOutput("ffprobe -v error " + arguments + " -of csv=p=0 " +
                              testing::ShellQuoted(path));
}

// Where the last picture ends, in seconds from the start of the file: its
// start plus its duration, or one frame of the stream's rate where the file
// gives none.
double LastPictureEnd(const std::string& path, double framesPerSecond) {
  double fileStart = std::atof(Probe("-show_entries format=start_time", path).c_str());
  std::istringstream frames(
      Probe("-select_streams v:0 -show_entries frame=best_effort_timestamp_time,pkt_duration_time",
            path));
  double last = 0;
  for (std::string line; std::getline(frames, line);) {
    const size_t comma = line.find(',');
    if (line.empty() || comma == std::string::npos) continue;
    const double start = std::atof(line.substr(0, comma).c_str());
    const std::string duration = line.substr(comma + 1);
    const bool known = !duration.empty() && duration != "N/A" && std::atof(duration.c_str()) > 0;
    last = std::max(last, start + (known ? std::atof(duration.c_str()) : 1 / framesPerSecond));
  }
  return last - fileStart;
}

class ConverterOnFile : public ::testing::TestWithParam<InputCase> {};

TEST_P(ConverterOnFile, WritesAPlayableMovieAndThumbnail) {
  const InputCase& input = GetParam();
  testing::TemporaryFolder folder;
  std::string path = testing::MakeMediaFile(folder, input);
  ASSERT_FALSE(path.empty());
  std::string stem = path.substr(0, path.rfind('.'));
  std::string movie = stem + ".MOV";
  std::string thumbnail = stem + ".JPG";

  testing::ProcessResult run = testing::RunProcess({testing::ConverterPath(), path}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string ending = testing::DoneAndExiting();
  ASSERT_GE(run.standardOutput.size(), ending.size());
  EXPECT_EQ(run.standardOutput.substr(run.standardOutput.size() - ending.size()), ending);

  // Two streams: Motion-JPEG pictures and 8000 Hz 8-bit mono sound.
  EXPECT_EQ(Probe("-show_entries stream=codec_type,codec_name,width,height", movie),
            "mjpeg,video,320,240\npcm_u8,audio\n");
  EXPECT_EQ(Probe("-select_streams a -show_entries stream=sample_rate,channels", movie),
            "8000,1\n");

  // Every picture decodes; whole chunks, the frames up to the one nearest
  // the end of the input's last picture.
  testing::ProcessResult decoding =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-f", "null", "-"});
  EXPECT_TRUE(decoding.exited && decoding.exitStatus == 0);
  EXPECT_EQ(decoding.standardError, "");
  int frames = std::atoi(
      Probe("-count_frames -select_streams v -show_entries stream=nb_read_frames", movie).c_str());
  int soundBytes =
      std::atoi(Probe("-select_streams a -show_entries stream=nb_frames", movie).c_str());
  ASSERT_GT(frames, 0);
  EXPECT_EQ(frames % kFramesPerChunk, 0);
  EXPECT_EQ(soundBytes % kSoundBytesPerChunk, 0);
  EXPECT_EQ(frames / kFramesPerChunk, soundBytes / kSoundBytesPerChunk);
  const double end = LastPictureEnd(path, input.framesPerSecond);
  const int made = static_cast<int>(std::floor(end * kFramesPerSecond + 0.5));
  const int chunks = (made + kFramesPerChunk - 1) / kFramesPerChunk;
  EXPECT_EQ(frames, static_cast<int>(chunks * kFramesPerChunk));

  // The thumbnail: a JPEG of the output size.
  EXPECT_EQ(Probe("-show_entries stream=codec_name,width,height", thumbnail), "mjpeg,320,240\n");

  // The input's sound is in the movie; without any, silence.
  testing::ProcessResult sound = testing::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:a", "-f", "u8", "-"});
  const std::string& bytes = sound.standardOutput;
  ASSERT_EQ(bytes.size(), static_cast<size_t>(soundBytes));
  auto [low, high] = std::minmax_element(bytes.begin(), bytes.end(), [](char a, char b) {
    return static_cast<uint8_t>(a) < static_cast<uint8_t>(b);
  });
  int spread = static_cast<uint8_t>(*high) - static_cast<uint8_t>(*low);
  if (input.hasSound) {
    EXPECT_GT(spread, 20);
  } else {
    EXPECT_EQ(spread, 0);
    EXPECT_EQ(static_cast<uint8_t>(*low), 128);
  }
}

}  // namespace
}  // namespace tallowick

namespace tallowick::testing {
void PrintTo(const InputCase& input, std::ostream* out);
}  // namespace tallowick::testing

namespace tallowick {
namespace {

// The picture pipeline takes turned pictures like any other: one turn is
// enough here.
std::vector<InputCase> ConvertedInputs() {
  std::vector<InputCase> inputs;
  for (const InputCase& input : testing::PlayableInputs()) {
    if (input.displayRotation == 0 || input.displayRotation == 90) inputs.push_back(input);
  }
  return inputs;
}

INSTANTIATE_TEST_SUITE_P(Files, ConverterOnFile, ::testing::ValuesIn(ConvertedInputs()),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(ConverterOnSoundOnly, FailsToOpenAndLeavesNoFiles) {
  testing::TemporaryFolder folder;
  const std::string path =
      testing::MakeFileWithFfmpeg(folder, "speech.wav", "-f lavfi -i sine=duration=1");
  ASSERT_FALSE(path.empty());
  testing::ProcessResult run = testing::RunProcess({testing::ConverterPath(), path}, folder.path());
  EXPECT_TRUE(testing::EndedWithStatus(run, 1));
  EXPECT_EQ(run.standardOutput, texts::openFailed);
  EXPECT_FALSE(testing::FileExists(folder.File("speech.MOV")));
  EXPECT_FALSE(testing::FileExists(folder.File("speech.JPG")));
}

// "/k" on a 16:9 clip of one colour: the movie's frames keep the picture's
// shape, bars above and below (rows 0 to 29 and 210 to 239 of 240, the
// JPEG coding's edge aside), the colour between; without it the colour
// fills the frame.
TEST(ConverterKeepShape, ShowsA16By9ClipBetweenBarsOnlyWhenAskedTo) {
  testing::TemporaryFolder folder;
  const std::string path = testing::MakeFileWithFfmpeg(
      folder, "wide.mp4",
      "-f lavfi -i color=c=0xC0C0C0:s=640x360:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  ASSERT_FALSE(path.empty());
  for (const bool keepShape : {true, false}) {
    SCOPED_TRACE(keepShape ? "/k" : "stretched");
    std::vector<std::string> command = {testing::ConverterPath(), path};
    if (keepShape) command.push_back("/k");
    const testing::ProcessResult run = testing::RunProcess(command, folder.path());
    ASSERT_TRUE(testing::EndedWithStatus(run, 0));
    const testing::ProcessResult frame =
        testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", folder.File("wide.MOV"),
                             "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const std::string& grey = frame.standardOutput;
    ASSERT_EQ(grey.size(), 320u * 240u);
    const auto row = [&grey](int y) {
      int least = 255, most = 0;
      for (int x = 0; x < 320; ++x) {
        const int value = static_cast<uint8_t>(grey[static_cast<size_t>(y) * 320 + x]);
        least = std::min(least, value);
        most = std::max(most, value);
      }
      return std::pair<int, int>{least, most};
    };
    for (int y = 0; y < 240; ++y) {
      const auto [least, most] = row(y);
      const bool bar = keepShape && (y < 30 || y >= 210);
      const bool edge = keepShape && (std::abs(y - 30) < 8 || std::abs(y - 210) < 8);
      if (edge) continue;
      if (bar) {
        EXPECT_LE(most, 4) << "row " << y;
      } else {
        EXPECT_GE(least, 180) << "row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
