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

#include "common/chunk_parameters.h"
#include "common/output_file.h"
#include "driver/compressor_frame_encoder.h"
#include "driver/console_report.h"
#include "intake/decode_graph.h"
#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"
#include "media_files.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/interleaver.h"
#include "scaler/frame_scaler.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/psnr.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int32_t kFps = 30;

// The movie of `input` with the converter's default settings, wired as a
// run wires it, its pictures in the decoder's planes or (`rgbOnly`) in
// 24-bit RGB; no thumbnail. True when it was written whole.
bool MakeMovie(const std::string& input, const std::string& path, bool rgbOnly) {
  JpegLibrary library;
  if (!LoadJpegLibrary(library, jpegLibraryFileName)) return false;
  bool made = false;
  {
    FrameCompressor compressor;
    CreateFrameCompressor(library, compressor);
    {
      DecodeGraph graph;
      MovieWriter writer;
      AudioRing ring;
      CompressorFrameEncoder encoder{library, &compressor.compressor};
      FrameScaler scaler;
      const InterleaverSettings settings{kWidth, kHeight, kFps, 75, noThumbnailTime};
      ConsoleReport report;
      Interleaver interleaver(settings, ring, scaler, writer,
                              [](const FrameImage&) { return true; });
      interleaver.ReportEventsTo(report);
      OutputFile file;
      graph.AttachSinks(interleaver, interleaver, soundBlockBytes);
      graph.rgbPicturesOnly = rgbOnly;
      if (graph.Create() && graph.Open(input, MEDIASUBTYPE_RGB24) && file.Create(path)) {
        const ChunkParameters chunks = ChunkParametersFor(kFps);
        writer.BeginMovie(file, chunks, encoder);
        ring.Make(chunks.audioChunkBytes);
        if (scaler.CreateCanvas(kWidth, kHeight, true, true)) {
          graph.RunToCompletion();
          interleaver.FinishMovie();
          made = !writer.WriteFailed();
        }
        graph.Teardown();
        scaler.DestroyCanvas();
        made = file.Close() && made;
      }
    }
    DestroyFrameCompressor(library, compressor);
  }
  UnloadJpegLibrary(library);
  return made;
}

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
    ASSERT_TRUE(MakeMovie(input, planes, false));
    ASSERT_TRUE(MakeMovie(input, rgb, true));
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
