// Pictures and sound at their own times, from end to end: clips of black
// pictures with a white flash at every whole second and a beep at the same
// instants, made by the ffmpeg tool at several picture rates and with the
// sound starting late, early or broken by a hole, are converted, and the
// flashes and beeps are found again in the movie by the ffmpeg tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

// The movie's defaults: 30 frames and 8000 bytes of sound a second.
constexpr double kFramesPerSecond = 30;
constexpr double kSoundBytesPerSecond = 8000;
constexpr double kClipSeconds = 4;
constexpr double kMostOffset = 0.020;

struct SyncCase {
  const char* name;
  const char* rate;  // of the clip's pictures
  // Packets of the clip left out afterwards, each keeping its time stamp:
  // "a" for sound, "v" for pictures, and a condition on their time.
  const char* dropped;
  const char* droppedWhen;
  std::vector<int> beepSeconds;  // the whole seconds that keep their beep
  int framesPerFlash;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

std::vector<SyncCase> Cases() {
  return {
      {"25 fps", "25", "", "", {1, 2, 3}, 1},
      {"10 fps", "10", "", "", {1, 2, 3}, 3},
      {"29.97 fps", "30000/1001", "", "", {1, 2, 3}, 1},
      {"60 fps", "60", "", "", {1, 2, 3}, 1},
      {"sound half a second late", "25", "a", "lt(pts*tb\\,0.5)", {1, 2, 3}, 1},
      {"sound half a second early", "25", "v", "lt(pts*tb\\,0.5)", {1, 2, 3}, 1},
      {"a hole of a second in the sound", "24", "a", "between(pts*tb\\,1.5\\,2.5)", {1, 3}, 1},
  };
}

// The clip: flashes on the picture nearest each whole second from 1 s on,
// beeps of 50 ms at 1 kHz at the same seconds.
std::string MakeClip(const testing::TemporaryFolder& folder, const SyncCase& c) {
  const std::string rate = c.rate;
  const std::string seconds = std::to_string(kClipSeconds);
  const std::string pictures = "color=c=black:s=64x48:r=" + rate + ":d=" + seconds +
                               ",format=yuvj420p,drawbox=w=iw:h=ih:color=white:t=fill:"
                               "enable='gte(t\\,0.5)*lt(abs(t-round(t))\\,0.5/(" +
                               rate + "))'";
  const std::string sound =
      "aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.05)*gte(t\\,0.5)'"
      ":s=48000:d=" +
      seconds;
  const std::string whole = testing::MakeFileWithFfmpeg(
      folder, "whole.mkv",
      "-f lavfi -i " + testing::ShellQuoted(pictures) + " -f lavfi -i " +
          testing::ShellQuoted(sound) + " -c:v mjpeg -q:v 3 -c:a pcm_s16le");
  if (whole.empty() || std::string(c.dropped).empty()) return whole;
  const std::string filter = std::string("noise=drop=") + c.droppedWhen;
  return testing::MakeFileWithFfmpeg(folder, "clip.mkv",
                                     "-i " + testing::ShellQuoted(whole) + " -c copy -bsf:" +
                                         c.dropped + " " + testing::ShellQuoted(filter));
}

// Where each run of white frames begins, in seconds, and how long it is.
struct Flash {
  double at;
  int frames;
};

std::vector<Flash> Flashes(const std::string& movie) {
  const testing::ProcessResult decoded =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:v", "-vf",
                           "scale=8:6,format=gray", "-f", "rawvideo", "-"});
  const std::string& pixels = decoded.standardOutput;
  std::vector<Flash> flashes;
  bool white = false;
  for (size_t frame = 0; (frame + 1) * 48 <= pixels.size(); ++frame) {
    int sum = 0;
    for (size_t i = 0; i < 48; ++i) sum += static_cast<uint8_t>(pixels[frame * 48 + i]);
    const bool now = sum / 48 > 128;
    if (now && !white) flashes.push_back({frame / kFramesPerSecond, 0});
    if (now) ++flashes.back().frames;
    white = now;
  }
  return flashes;
}

// Where each beep begins, in seconds: the first loud byte after 0.5 s of
// quiet.
std::vector<double> Beeps(const std::string& movie) {
  const testing::ProcessResult decoded = testing::RunProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:a", "-f", "u8", "-"});
  const std::string& bytes = decoded.standardOutput;
  std::vector<double> beeps;
  long lastLoud = -100000;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (std::abs(static_cast<uint8_t>(bytes[i]) - 128) <= 50) continue;
    if (static_cast<long>(i) - lastLoud > kSoundBytesPerSecond / 2)
      beeps.push_back(static_cast<double>(i) / kSoundBytesPerSecond);
    lastLoud = static_cast<long>(i);
  }
  return beeps;
}

class FlashAndBeepTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(FlashAndBeepTest, EveryBeepIsWithinTwentyMillisecondsOfItsFlash) {
  const SyncCase& c = GetParam();
  testing::TemporaryFolder folder;
  const std::string clip = MakeClip(folder, c);
  ASSERT_FALSE(clip.empty());
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), "/w:64", "/h:48", clip}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string movie = clip.substr(0, clip.rfind('.')) + ".MOV";

  // A flash at every whole second, as long as the clip's picture lasts.
  const std::vector<Flash> flashes = Flashes(movie);
  ASSERT_EQ(flashes.size(), 3u);
  for (size_t k = 0; k < flashes.size(); ++k) {
    EXPECT_NEAR(flashes[k].at, k + 1.0, kMostOffset) << "flash " << k;
    EXPECT_EQ(flashes[k].frames, c.framesPerFlash) << "flash " << k;
  }
  // Each beep that the clip has, with its flash.
  const std::vector<double> beeps = Beeps(movie);
  ASSERT_EQ(beeps.size(), c.beepSeconds.size());
  for (size_t k = 0; k < beeps.size(); ++k) {
    const Flash& flash = flashes[static_cast<size_t>(c.beepSeconds[k] - 1)];
    EXPECT_NEAR(beeps[k], flash.at, kMostOffset) << "the beep at " << c.beepSeconds[k] << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, FlashAndBeepTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SyncCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
