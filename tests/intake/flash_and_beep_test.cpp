// Pictures and sound at their own times, from end to end: clips of black
// pictures with a white flash at every whole second and a beep at the same
// instants, made by the ffmpeg tool at several picture rates, with the
// sound starting late, early or broken by a hole, or lasting longer than the
// pictures, and in AVI files of pictures with B-frames, are converted, and the flashes and beeps
// are found again in the movie by the ffmpeg tool. And of several sound tracks, the one the file
// marks as its default is the one converted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

// The movie's defaults: 30 frames and 8000 bytes of sound a second.
constexpr double kFrameRate = 30;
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
  // The sound stream starts this late (seconds), its beeps still on the
  // whole seconds.
  double soundStart = 0;
  double pictureSeconds = kClipSeconds;
  double soundSeconds = kClipSeconds;
  double mostOffset = kMostOffset;
  // The pictures' coding, and the file's kind.
  const char* coding = "-c:v mjpeg -q:v 3";
  const char* container = "mkv";
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

// A clip of 30 pictures a second in AVI, the pictures coded by `coding`.
SyncCase InAvi(const char* name, const char* coding) {
  SyncCase c{name, "30", "", "", {1, 2, 3}, 1};
  c.coding = coding;
  c.container = "avi";
  return c;
}

std::vector<SyncCase> SyncCases() {
  return {
      {"25 fps", "25", "", "", {1, 2, 3}, 1},
      {"10 fps", "10", "", "", {1, 2, 3}, 3},
      {"29.97 fps", "30000/1001", "", "", {1, 2, 3}, 1},
      {"60 fps", "60", "", "", {1, 2, 3}, 1},
      {"sound half a second late", "25", "a", "lt(pts*tb\\,0.5)", {1, 2, 3}, 1},
      {"sound half a second early", "25", "v", "lt(pts*tb\\,0.5)", {1, 2, 3}, 1},
      {"a hole of a second in the sound", "24", "a", "between(pts*tb\\,1.5\\,2.5)", {1, 3}, 1},
      // As screen and browser recordings start their sound.
      {"sound 30 ms late", "30", "", "", {1, 2, 3}, 1, 0.030, kClipSeconds, kClipSeconds, 0.005},
      // The last picture stays while the sound goes on.
      {"sound 3 s longer than the pictures", "25", "", "", {1, 2, 3, 4}, 1, 0, 2, 5},
      // AVI keeps decode stamps alone: the B-frames' pictures are reordered
      // by the decoder, XviD's packed and held back by the encoder.
      InAvi("MPEG-4 with B-frames in AVI", "-c:v mpeg4 -bf 2 -q:v 3"),
      InAvi("XviD with B-frames in AVI", "-c:v libxvid -bf 2 -q:v 3"),
  };
}

// The clip: flashes on the picture nearest each whole second from 1 s on,
// beeps of 50 ms at 1 kHz at the same seconds.
std::string MakeSyncClip(const testing::TemporaryFolder& folder, const SyncCase& c) {
  const std::string rate = c.rate;
  const std::string pictures = "color=c=black:s=64x48:r=" + rate +
                               ":d=" + std::to_string(c.pictureSeconds) +
                               ",format=yuvj420p,drawbox=w=iw:h=ih:color=white:t=fill:"
                               "enable='gte(t\\,0.5)*lt(abs(t-round(t))\\,0.5/(" +
                               rate + "))'";
  std::string sound =
      "aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.05)*gte(t\\,0.5)'"
      ":s=48000:d=" +
      std::to_string(c.soundSeconds);
  // The sound from its start on, stamped from there.
  std::string soundOffset;
  if (c.soundStart > 0) {
    sound += ",atrim=start=" + std::to_string(c.soundStart) + ",asetpts=PTS-STARTPTS";
    soundOffset = "-itsoffset " + std::to_string(c.soundStart) + " ";
  }
  const std::string container = c.container;
  const std::string whole = testing::MakeFileWithFfmpeg(
      folder, "whole." + container,
      "-f lavfi -i " + testing::ShellQuoted(pictures) + " " + soundOffset + "-f lavfi -i " +
          testing::ShellQuoted(sound) + " " + c.coding + " -c:a pcm_s16le");
  if (whole.empty() || std::string(c.dropped).empty()) return whole;
  const std::string filter = std::string("noise=drop=") + c.droppedWhen;
  return testing::MakeFileWithFfmpeg(folder, "clip." + container,
                                     "-i " + testing::ShellQuoted(whole) + " -c copy -bsf:" +
                                         c.dropped + " " + testing::ShellQuoted(filter));
}

// Where each run of white frames begins, in seconds, and how long it is.
struct Flash {
  double at;
  int frames;
};

struct FlashPictures {
  std::vector<Flash> flashes;
  size_t frames = 0;
};

FlashPictures Flashes(const std::string& movie) {
  const testing::ProcessResult decoded =
      testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", movie, "-map", "0:v", "-vf",
                           "scale=8:6,format=gray", "-f", "rawvideo", "-"});
  const std::string& pixels = decoded.standardOutput;
  FlashPictures pictures;
  std::vector<Flash>& flashes = pictures.flashes;
  bool white = false;
  for (size_t frame = 0; (frame + 1) * 48 <= pixels.size(); ++frame) {
    int sum = 0;
    for (size_t i = 0; i < 48; ++i) sum += static_cast<uint8_t>(pixels[frame * 48 + i]);
    const bool now = sum / 48 > 128;
    if (now && !white) flashes.push_back({frame / kFrameRate, 0});
    if (now) ++flashes.back().frames;
    white = now;
    pictures.frames = frame + 1;
  }
  return pictures;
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
  const std::string clip = MakeSyncClip(folder, c);
  ASSERT_FALSE(clip.empty());
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), "/w:64", "/h:48", clip}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string movie = clip.substr(0, clip.rfind('.')) + ".MOV";

  // The movie lasts as long as the longer of pictures and sound.
  const FlashPictures pictures = Flashes(movie);
  EXPECT_EQ(pictures.frames,
            static_cast<size_t>(kFrameRate * std::max(c.pictureSeconds, c.soundSeconds)));
  // A flash at every whole second, as long as the clip's picture lasts.
  const std::vector<Flash>& flashes = pictures.flashes;
  ASSERT_EQ(flashes.size(), static_cast<size_t>(std::ceil(c.pictureSeconds)) - 1);
  for (size_t k = 0; k < flashes.size(); ++k) {
    EXPECT_NEAR(flashes[k].at, k + 1.0, kMostOffset) << "flash " << k;
    EXPECT_EQ(flashes[k].frames, c.framesPerFlash) << "flash " << k;
  }
  // Each beep that the clip has, with its flash, or at its second where the
  // pictures have ended.
  const std::vector<double> beeps = Beeps(movie);
  ASSERT_EQ(beeps.size(), c.beepSeconds.size());
  for (size_t k = 0; k < beeps.size(); ++k) {
    const size_t second = static_cast<size_t>(c.beepSeconds[k]);
    const double at = second <= flashes.size() ? flashes[second - 1].at : second;
    EXPECT_NEAR(beeps[k], at, c.mostOffset) << "the beep at " << second << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, FlashAndBeepTest, ::testing::ValuesIn(SyncCases()),
                         [](const ::testing::TestParamInfo<SyncCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// Clips of MPEG program and transport streams whose stamps restart part of
// the way, made from the 25 fps clip: the jump is closed up, and the movie
// is the one of the same clip without it, byte for byte: as long as the
// clip (not hours), every beep where it was against its flash.
struct RestartCase {
  const char* name;
  // Shell commands, in the folder, that make "clip.<extension>" and
  // "reference.<extension>" (the clip without the jump) from "whole.mkv".
  std::string make;
  const char* extension;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

std::vector<RestartCase> RestartCases() {
  const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
  const std::string mpeg = " -c:v mpeg2video -q:v 2 -c:a mp2 ";
  // The first 38 pictures, and the rest from the 39th (1.52 s) on.
  const std::string parts = ffmpeg + "-i whole.mkv -t 1.52" + mpeg + "-output_ts_offset 100 a.mpg";
  const std::string rest = ffmpeg + "-ss 1.52 -i whole.mkv" + mpeg;
  // The pictures from the second second on moved by `shift` (90 kHz
  // ticks), as the ffmpeg tool copies the streams.
  const auto shifted = [&ffmpeg](const std::string& shift, const std::string& path) {
    return ffmpeg + "-i plain.ts -map 0 -c copy -bsf:v 'setts=ts=if(gte(N\\,50)\\,TS+" + shift +
           "\\,TS)' " + path;
  };
  return {
      // Two recordings one after the other, the first stamped from 100 s
      // on and the second from 0: FFmpeg reads a step that far back as the
      // 33-bit wrap, so the stamps jump ahead by 26 hours. Without the
      // jump, the second goes on from 101.52 s.
      {"a program stream whose stamps start again",
       parts + " && " + rest + "b.mpg && " + rest + "-output_ts_offset 101.52 c.mpg && " +
           "cat a.mpg b.mpg > clip.mpg && cat a.mpg c.mpg > reference.mpg",
       "mpg"},
      // The pictures alone, from the second second on, jump by the 33-bit
      // wrap less ten seconds: as written, ten seconds back, below the
      // stream's first stamp, which reads as 26 hours ahead.
      {"a transport stream whose picture stamps jump by the 33-bit wrap",
       ffmpeg + "-i whole.mkv" + mpeg + "plain.ts && " + shifted("8589934592-900000", "clip.ts") +
           " && " + shifted("0", "reference.ts"),
       "ts"},
  };
}

class RestartingStampsTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartingStampsTest, JumpsAreClosedUpAsIfTheStampsWentOn) {
  const RestartCase& c = GetParam();
  testing::TemporaryFolder folder;
  ASSERT_FALSE(MakeSyncClip(folder, SyncCases()[0]).empty());
  ASSERT_EQ(std::system(("cd " + testing::ShellQuoted(folder.path()) + " && " + c.make).c_str()),
            0);
  for (const char* name : {"clip.", "reference."}) {
    const testing::ProcessResult run = testing::RunProcess(
        {testing::ConverterPath(), "/w:64", "/h:48", folder.File(name + std::string(c.extension))},
        folder.path());
    ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  }
  const std::string movie = folder.File("clip.MOV");
  const FlashPictures pictures = Flashes(movie);
  EXPECT_EQ(pictures.frames, static_cast<size_t>(kFrameRate * kClipSeconds));
  ASSERT_EQ(pictures.flashes.size(), 3u);
  for (size_t k = 0; k < pictures.flashes.size(); ++k)
    EXPECT_NEAR(pictures.flashes[k].at, k + 1.0, kMostOffset) << "flash " << k;
  EXPECT_EQ(Beeps(movie).size(), 3u);
  EXPECT_TRUE(testing::ReadFileBytes(movie) == testing::ReadFileBytes(folder.File("reference.MOV")))
      << "the movies differ";
}

INSTANTIATE_TEST_SUITE_P(Clips, RestartingStampsTest, ::testing::ValuesIn(RestartCases()),
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

// Two sound tracks: a steady tone, then the beeps; the case says which the
// file marks as its default ("-disposition" of each).
struct TrackCase {
  const char* name;
  const char* toneDisposition;
  const char* beepsDisposition;
  bool beepsConverted;
};

void PrintTo(const TrackCase& c, std::ostream* out) { *out << c.name; }

class SoundTrackChoiceTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(SoundTrackChoiceTest, TheTrackMarkedAsTheOneDefaultIsConverted) {
  const TrackCase& c = GetParam();
  testing::TemporaryFolder folder;
  const std::string clip = testing::MakeFileWithFfmpeg(
      folder, "tracks.mkv",
      "-f lavfi -i color=c=black:s=64x48:r=25:d=2 -f lavfi -i " +
          testing::ShellQuoted("aevalsrc='0.8*sin(2*PI*440*t)':s=48000:d=2") + " -f lavfi -i " +
          testing::ShellQuoted("aevalsrc='0.8*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.05)*gte(t\\,"
                               "0.5)':s=48000:d=2") +
          " -map 0 -map 1 -map 2 -c:v mjpeg -c:a pcm_s16le -disposition:a:0 " + c.toneDisposition +
          " -disposition:a:1 " + c.beepsDisposition);
  ASSERT_FALSE(clip.empty());
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), "/w:64", "/h:48", clip}, folder.path());
  ASSERT_TRUE(run.exited && run.exitStatus == 0) << run.standardOutput << run.standardError;
  // The tone is never quiet long enough to make a beep; the beeps are.
  const std::vector<double> beeps = Beeps(folder.File("tracks.MOV"));
  if (c.beepsConverted) {
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_NEAR(beeps[0], 1.0, kMostOffset);
  } else {
    EXPECT_LE(beeps.size(), 1u);
    // The tone: loud bytes all through the movie.
    const testing::ProcessResult sound =
        testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", folder.File("tracks.MOV"),
                             "-map", "0:a", "-t", "1.9", "-f", "u8", "-"});
    size_t loud = 0;
    for (char byte : sound.standardOutput) loud += std::abs(static_cast<uint8_t>(byte) - 128) > 50;
    EXPECT_GT(loud, sound.standardOutput.size() / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Marks, SoundTrackChoiceTest,
                         ::testing::Values(TrackCase{"the second marked", "0", "default", true},
                                           TrackCase{"the first marked", "default", "0", false},
                                           TrackCase{"both marked", "default", "default", false},
                                           TrackCase{"none marked", "0", "0", false}),
                         [](const ::testing::TestParamInfo<TrackCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
