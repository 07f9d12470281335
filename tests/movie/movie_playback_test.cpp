// Movies of real JPEG pictures, read back by ffprobe and the ffmpeg tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "common/files/output_file.h"
#include "common/status.h"
#include "driver/compressor_frame_encoder.h"
#include "movie/movie_limits.h"
#include "movie/movie_writer.h"
#include "real_jpeg.h"
#include "stand_in_movie.h"
#include "support/file_contents.h"
#include "support/probe_output.h"
#include "support/process_runner.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::CanvasImage;
using testing::ProcessResult;
using testing::RealJpeg;
using testing::RunProcess;
using testing::TemporaryFolder;

constexpr int32_t width = 64;
constexpr int32_t height = 48;

// Picture k: red rises from left to right, green from top to bottom, and blue
// tells the pictures apart.
uint8_t PictureBlue(uint32_t k) { return static_cast<uint8_t>(10 + 4 * k); }

CanvasImage Picture(uint32_t k) {
  CanvasImage canvas(width, height);
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      canvas.Set(row, column, static_cast<uint8_t>(column * 4), static_cast<uint8_t>(row * 5),
                 PictureBlue(k));
    }
  }
  return canvas;
}

// One map of field names to values per stream, in stream order.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path) {
  ProcessResult probe = RunProcess({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                    "stream=codec_type,codec_name,width,height,r_frame_rate,"
                                    "sample_rate,channels,nb_read_frames",
                                    "-of", "compact=p=0", path});
  EXPECT_TRUE(probe.exited && probe.exitStatus == 0) << probe.standardError;
  return testing::CompactLines(probe.standardOutput);
}

class MoviePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jpeg_.loaded())
      GTEST_SKIP() << "the JPEG library " << jpegLibraryFileName << " is missing";
  }

  // `chunks` chunks at `fps` of the pictures above, with sound that differs
  // from chunk to chunk.
  void WriteMovie(int32_t fps, uint32_t chunks) {
    OutputFile file;
    ASSERT_TRUE(file.Create(path_));
    OwnCompressorEncoder encoder(jpeg_.library());
    MovieWriter writer;
    writer.BeginMovie(file, ChunkParametersFor(fps), encoder);
    const ChunkParameters parameters = writer.chunkParameters();
    for (uint32_t k = 0; k < chunks; ++k) {
      writer.StartChunk(testing::ChunkSound(parameters.audioChunkBytes, k));
      for (uint32_t j = 0; j < parameters.framesPerChunk; ++j) {
        writer.AppendFrame(Picture(writer.frameCount()).image(), 90);
      }
      writer.EndChunk();
    }
    writer.Finalise(fps, width, height);
    ASSERT_FALSE(writer.WriteFailed());
    ASSERT_TRUE(file.Close());
  }

  RealJpeg jpeg_;
  TemporaryFolder folder_;
  std::string path_ = folder_.File("movie.MOV");
};

TEST_F(MoviePlaybackTest, FfprobeFindsAPictureAndASoundStream) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie(10, 3));
  const auto streams = ProbeStreams(path_);
  ASSERT_EQ(streams.size(), 2u);
  std::map<std::string, std::string> video = streams[0], sound = streams[1];
  EXPECT_EQ(video["codec_type"], "video");
  EXPECT_EQ(video["codec_name"], "mjpeg");
  EXPECT_EQ(video["width"], "64");
  EXPECT_EQ(video["height"], "48");
  EXPECT_EQ(video["r_frame_rate"], "10/1");
  EXPECT_EQ(video["nb_read_frames"], "15");
  EXPECT_EQ(sound["codec_type"], "audio");
  EXPECT_EQ(sound["codec_name"], "pcm_u8");
  EXPECT_EQ(sound["sample_rate"], "8000");
  EXPECT_EQ(sound["channels"], "1");
}

TEST_F(MoviePlaybackTest, FfmpegDecodesEveryPictureAndTheSoundInOrder) {
  ASSERT_NO_FATAL_FAILURE(WriteMovie(25, 2));
  ProcessResult all = RunProcess({"ffmpeg", "-v", "error", "-i", path_, "-f", "null", "-"});
  EXPECT_TRUE(all.exited && all.exitStatus == 0);
  EXPECT_EQ(all.standardError, "");

  ProcessResult pictures = RunProcess({"ffmpeg", "-v", "error", "-i", path_, "-map", "0:v", "-f",
                                       "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_TRUE(pictures.exited && pictures.exitStatus == 0) << pictures.standardError;
  const size_t pictureBytes = width * height * 3;
  ASSERT_EQ(pictures.standardOutput.size(), 50 * pictureBytes);
  for (uint32_t k = 0; k < 50; ++k) {
    // The mean blue of each decoded picture is the blue it was made with.
    double blue = 0;
    for (size_t i = 2; i < pictureBytes; i += 3) {
      blue += static_cast<uint8_t>(pictures.standardOutput[k * pictureBytes + i]);
    }
    EXPECT_NEAR(blue / (width * height), PictureBlue(k), 1.5) << "picture " << k;
  }

  ProcessResult sound = RunProcess(
      {"ffmpeg", "-v", "error", "-i", path_, "-map", "0:a", "-f", "u8", "-acodec", "pcm_u8", "-"});
  ASSERT_TRUE(sound.exited && sound.exitStatus == 0) << sound.standardError;
  std::string expected(8000, static_cast<char>(testing::ChunkSoundByte(0)));
  expected.append(8000, static_cast<char>(testing::ChunkSoundByte(1)));
  EXPECT_TRUE(sound.standardOutput == expected)
      << "sound of " << sound.standardOutput.size() << " bytes differs";
}

// The bound that keeps a movie below 4 GiB holds for the largest streams the
// encoder makes: noise at the highest quality.
TEST_F(MoviePlaybackTest, NoisePicturesStayWithinTheWorstCaseBound) {
  std::mt19937 random(7);
  for (auto [w, h] : {std::pair{8, 8}, {16, 16}, {72, 40}, {320, 240}}) {
    CanvasImage canvas(w, h);
    for (uint8_t& byte : canvas.pixels) byte = static_cast<uint8_t>(random());
    OwnCompressorEncoder encoder(jpeg_.library());
    EncodedStream stream;
    ASSERT_TRUE(encoder.EncodeFrame(canvas.image(), 100, nullptr, stream));
    const uint64_t length = stream.size();
    EXPECT_GT(length, 0u);
    EXPECT_LE(length + 15, WorstCasePictureBytes(w, h)) << w << "x" << h;
  }
}

// A picture the JPEG library fails in (wider than JPEG takes) fails the
// movie as a write that fails does, the library's own words on standard
// error; the process goes on, and the next movie is whole.
TEST_F(MoviePlaybackTest, APictureTheLibraryFailsInFailsTheMovieAndTheNextIsWhole) {
  {
    OutputFile file;
    ASSERT_TRUE(file.Create(folder_.File("wide.MOV")));
    OwnCompressorEncoder encoder(jpeg_.library());
    MovieWriter writer;
    writer.BeginMovie(file, ChunkParametersFor(10), encoder);
    writer.StartChunk(testing::ChunkSound(writer.chunkParameters().audioChunkBytes, 0));
    const CanvasImage wide(70000, 8);
    ::testing::internal::CaptureStderr();
    writer.AppendFrame(wide.image(), 90);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Maximum supported image dimension is 65500 pixels\n");
    EXPECT_TRUE(writer.WriteFailed());
    EXPECT_EQ(writer.status().failure, Failure::outputNotWritten);
    EXPECT_EQ(writer.frameCount(), 0u);
  }
  ASSERT_NO_FATAL_FAILURE(WriteMovie(10, 1));
  const auto streams = ProbeStreams(path_);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("nb_read_frames"), "5");
}

}  // namespace
}  // namespace tallowick
