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

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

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
    const size_t frameBytes = static_cast<size_t>(kWidth) * kHeight * 3;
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

}  // namespace
}  // namespace tallowick
