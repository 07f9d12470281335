// The movie made from the decoder's own YCbCr planes beside the movie made
// the way every picture once went, through a full-size 24-bit RGB picture:
// on a test pattern, colour bars and a natural-looking picture, every frame
// of the one as good as the other (PSNR of 40 dB or more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media_files.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/psnr.h"
#include "support/temporary_folder.h"
#include "wired_movie.h"

namespace tallowick {
namespace {

constexpr int32_t kMovieWidth = 320;
constexpr int32_t kMovieHeight = 240;

// Every frame of the movie at `path`, decoded by the ffmpeg tool to 24-bit
// pixels, one after the other.
std::string DecodedFrames(const std::string& path) {
  return testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v", "-f",
                              "rawvideo", "-pix_fmt", "rgb24", "-"})
      .standardOutput;
}

TEST(PicturePathsTest, MoviesFromPlanesAreWithin40DecibelsOfTheRgbPathsFrameForFrame) {
  struct Clip {
    const char* name;
    std::string source;             // lavfi graph
    std::string filters;            // to the coded picture
    std::vector<std::string> tags;  // colour tags for the encoder
  };
  const Clip clips[] = {
      {"testsrc2", "testsrc2=s=640x480:r=25:d=1", "format=yuv420p", {}},
      {"smptebars",
       "smptebars=s=640x480:r=25:d=1",
       "scale=out_color_matrix=bt709:out_range=limited,format=yuv420p",
       {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"}},
      {"mandelbrot",
       "mandelbrot=s=640x480:r=25,trim=duration=1",
       "gblur=sigma=1.5,scale=out_range=full,format=yuv420p",
       {"-color_range", "pc"}},
  };
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.name);
    testing::TemporaryFolder folder;
    const std::string input = folder.File(std::string(clip.name) + ".mp4");
    ASSERT_TRUE(testing::MakeMedia(
        testing::Joined({"-f", "lavfi", "-i", clip.source, "-vf", clip.filters},
                        {clip.tags, {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "12"}}),
        input));
    // The converter itself, whose movie the run wired here makes byte for
    // byte: the two paths are compared as the converter takes them.
    const testing::ProcessResult run =
        testing::RunProcess({testing::ConverterPath(), input}, folder.path());
    ASSERT_TRUE(testing::EndedWithStatus(run, 0));
    const std::string converted = folder.File(std::string(clip.name) + ".MOV");
    const std::string planes = folder.File("planes.mov");
    const std::string rgb = folder.File("rgb.mov");
    ASSERT_TRUE(MakeWiredMovie(input, planes, {}));
    WiredMovieChoices rgbOnly;
    rgbOnly.rgbPicturesOnly = true;
    ASSERT_TRUE(MakeWiredMovie(input, rgb, rgbOnly));
    EXPECT_EQ(testing::ReadFileBytes(planes), testing::ReadFileBytes(converted));

    const std::string ours = DecodedFrames(converted);
    const std::string before = DecodedFrames(rgb);
    const size_t frameBytes = static_cast<size_t>(kMovieWidth) * kMovieHeight * 3;
    ASSERT_EQ(ours.size(), before.size());
    ASSERT_GE(ours.size(), 30 * frameBytes);
    ASSERT_EQ(ours.size() % frameBytes, 0u);
    double worst = INFINITY;
    for (size_t at = 0; at < ours.size(); at += frameBytes) {
      const double psnr =
          testing::Psnr(reinterpret_cast<const uint8_t*>(ours.data() + at),
                        reinterpret_cast<const uint8_t*>(before.data() + at), frameBytes);
      EXPECT_GE(psnr, 40.0) << "frame " << at / frameBytes;
      worst = std::min(worst, psnr);
    }
    std::printf("%s: worst frame %.2f dB against the RGB path\n", clip.name, worst);
  }
}

// The movie's pictures: their size, and whether they are stretched over it.
struct MovieShape {
  int32_t width;
  int32_t height;
  bool adjustSize;
};

// The tenth-percentile frame PSNR of `frames` (24-bit frames of
// `frameBytes`, one after the other) against `reference`, frame for frame
// over the frames both have.
double TenthPercentilePsnr(const std::string& frames, const std::string& reference,
                           size_t frameBytes) {
  std::vector<double> psnrs;
  for (size_t at = 0; at + frameBytes <= std::min(frames.size(), reference.size());
       at += frameBytes) {
    psnrs.push_back(testing::Psnr(reinterpret_cast<const uint8_t*>(frames.data() + at),
                                  reinterpret_cast<const uint8_t*>(reference.data() + at),
                                  frameBytes));
  }
  if (psnrs.empty()) return 0;
  std::sort(psnrs.begin(), psnrs.end());
  return psnrs[(psnrs.size() + 9) / 10 - 1];
}

// Pictures decoded reduced (Motion-JPEG at a quarter of its size) or with
// less filtering (H.264's unreferenced pictures, at three times the canvas)
// make a movie that differs from the movie of the whole pictures but is as
// close to the source: the tenth-percentile frame PSNR against the ffmpeg
// tool's full decode stretched by area falls by at most 0.3 dB. Where the
// canvas is too large for either, or the picture is drawn at its own size,
// the movie is the one of the whole pictures, byte for byte.
TEST(PicturePathsTest, PicturesDecodedForTheCanvasMakeAMovieAsCloseToTheSource) {
  const std::vector<std::string> jpeg = {"-c:v", "mjpeg", "-q:v", "3", "-pix_fmt", "yuvj422p"};
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "medium",   "-crf",
                                         "23",   "-bf",     "3",       "-pix_fmt", "yuv420p"};
  const struct {
    const char* what;
    const char* size;
    const std::vector<std::string>& encoding;
    MovieShape shape;  // of the movie's pictures
    bool spared;       // the decoder spares work
  } clips[] = {
      {"Motion-JPEG at a quarter", "640x480", jpeg, {160, 120, true}, true},
      {"Motion-JPEG: a half spares nothing", "640x480", jpeg, {320, 240, true}, false},
      {"Motion-JPEG drawn at its own size", "640x480", jpeg, {160, 120, false}, false},
      {"H.264 at three times the canvas", "480x360", h264, {160, 120, true}, true},
      {"H.264 at less", "472x360", h264, {160, 120, true}, false},
  };
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.what);
    testing::TemporaryFolder folder;
    const std::string input = folder.File("input.mkv");
    // Soft moving colour under a moving pattern, with grain that changes
    // every frame.
    const std::string size = clip.size;
    const std::string scene =
        "gradients=s=" + size +
        ":r=30:d=2:speed=0.02:nb_colors=4,format=yuv444p[a];testsrc2=s=" + size +
        ":r=30:d=2,gblur=sigma=1,format=yuv444p[b];[a][b]blend=all_mode=normal:" +
        "all_opacity=0.4,noise=c0s=12:c1s=5:c2s=5:allf=t";
    ASSERT_TRUE(
        testing::MakeMedia(testing::Joined({"-filter_complex", scene}, {clip.encoding}), input));
    std::vector<std::string> command = {testing::ConverterPath(), input,
                                        "/w:" + std::to_string(clip.shape.width),
                                        "/h:" + std::to_string(clip.shape.height)};
    if (!clip.shape.adjustSize) command.push_back("/a");
    ASSERT_TRUE(testing::EndedWithStatus(testing::RunProcess(command, folder.path()), 0));
    const std::string converted = folder.File("input.MOV");
    const std::string whole = folder.File("whole.mov");
    WiredMovieChoices choices;
    choices.width = clip.shape.width;
    choices.height = clip.shape.height;
    choices.adjustSize = clip.shape.adjustSize;
    ASSERT_TRUE(MakeWiredMovie(input, whole, choices));
    if (!clip.spared) {
      EXPECT_EQ(testing::ReadFileBytes(converted), testing::ReadFileBytes(whole));
      continue;
    }
    EXPECT_NE(testing::ReadFileBytes(converted), testing::ReadFileBytes(whole));
    const std::string dimensions =
        std::to_string(clip.shape.width) + ":" + std::to_string(clip.shape.height);
    const std::string source =
        testing::RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-vf",
                             "scale=" + dimensions + ":flags=area:in_color_matrix=bt601", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"})
            .standardOutput;
    const size_t frameBytes = static_cast<size_t>(clip.shape.width) * clip.shape.height * 3;
    ASSERT_EQ(source.size(), 60 * frameBytes);
    const std::string spared = DecodedFrames(converted);
    ASSERT_GE(spared.size(), source.size());
    const double sparedPsnr = TenthPercentilePsnr(spared, source, frameBytes);
    const double wholePsnr = TenthPercentilePsnr(DecodedFrames(whole), source, frameBytes);
    EXPECT_GE(sparedPsnr, wholePsnr - 0.3);
    std::printf("%s: %.2f dB, whole pictures %.2f dB\n", clip.what, sparedPsnr, wholePsnr);
  }
}

}  // namespace
}  // namespace tallowick
