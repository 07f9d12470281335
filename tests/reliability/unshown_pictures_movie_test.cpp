// The movie made while the pictures that make no frame are left out of
// decoding is byte for byte the movie made from every picture: for H.264
// clips of more pictures a second than the movie has frames, with B-frames,
// with a declared length that the pictures outlast (the interleaver drops
// what lies beyond it) and with stamps out of order; and the converter
// itself makes that movie too.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "common/frame_slot.h"
#include "common/output_file.h"
#include "driver/compressor_frame_encoder.h"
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
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// The movie of `input` at `fps`, wired as a run wires it (the thumbnail at
// one second, not written), with the pictures that make no frame left out
// of decoding (`leaveOut`) or every picture decoded. True when it was
// written whole.
bool MakeMovie(const std::string& input, const std::string& path, int32_t fps, bool leaveOut) {
  JpegLibrary library;
  if (!LoadJpegLibrary(library, jpegLibraryFileName)) return false;
  bool made = false;
  {
    FrameCompressor compressor;
    CreateFrameCompressor(library, compressor);
    {
      DecodeGraph graph;
      MovieWriter writer;
      std::mutex lock;
      AudioRing ring{lock};
      CompressorFrameEncoder encoder{library, &compressor.compressor};
      FrameScaler scaler;
      const InterleaverSettings settings{kWidth, kHeight, fps, 75, 1000};
      Interleaver interleaver(settings, lock, ring, scaler, writer,
                              [](const FrameImage&) { return true; });
      OutputFile file;
      graph.AttachSinks(interleaver, interleaver, soundBlockBytes);
      if (graph.Create() && graph.Open(input, MEDIASUBTYPE_RGB24) && file.Create(path)) {
        const ChunkParameters chunks = ChunkParametersFor(fps);
        writer.BeginMovie(file, chunks, encoder);
        ring.Make(chunks.audioChunkBytes);
        if (scaler.CreateCanvas(kWidth, kHeight, true, true)) {
          interleaver.BoundTimeStamps(graph.declaredPictureLength, graph.declaredSoundLength);
          if (leaveOut) graph.LeaveOutUnshownPictures(interleaver.frameRule());
          graph.RunToCompletion();
          scaler.ClearCanvas();
          interleaver.CompleteLastChunk();
          writer.Finalise(fps, kWidth, kHeight);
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

TEST(UnshownPicturesMovieTest, MovieIsTheOneThatEveryPictureMakes) {
  struct Clip {
    const char* name;
    std::string file;
    std::string rate;                // of the source's pictures
    std::vector<std::string> codec;  // after the sources
    int32_t fps;                     // of the movie
    double declaredMs = 0;           // a length written into the file, or 0
  };
  const std::vector<std::string> x264 = {"-c:v", "libx264",  "-preset", "veryfast", "-bf",
                                         "3",    "-pix_fmt", "yuv420p", "-c:a",     "aac"};
  // Decoding order 40 is stamped as the picture after a second later.
  std::vector<std::string> shuffled = x264;
  shuffled.insert(shuffled.end(), {"-bsf:v", "setts=pts=if(eq(N\\,40)\\,PTS+1000\\,PTS)"});
  const Clip clips[] = {
      {"60 fps", "c60.mp4", "60", x264, 30},
      {"50 fps", "c50.mp4", "50", x264, 30},
      {"60 fps into 25", "c60.mkv", "60", x264, 25},
      // The pictures beyond 2.035 s (the declared length and a chunk) are
      // dropped: one of the frame at 2.0333 s is kept, the nearer one not.
      {"50 fps, length declared short", "short.mkv", "50", x264, 30, 1535},
      {"60 fps, stamps out of order", "shuffled.mkv", "60", shuffled, 30},
  };
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.name);
    testing::TemporaryFolder folder;
    const std::string input = folder.File(clip.file);
    ASSERT_TRUE(testing::MakeMedia(testing::Joined(testing::PictureSource("320x240", clip.rate, 3),
                                                   {testing::SoundSource(3), clip.codec}),
                                   input));
    if (clip.declaredMs > 0) ASSERT_TRUE(testing::DeclareMatroskaLength(input, clip.declaredMs));
    const std::string everyPicture = folder.File("every.mov");
    const std::string leftOut = folder.File("left-out.mov");
    ASSERT_TRUE(MakeMovie(input, everyPicture, clip.fps, false));
    ASSERT_TRUE(MakeMovie(input, leftOut, clip.fps, true));
    const std::vector<uint8_t> movie = testing::ReadFileBytes(everyPicture);
    ASSERT_GT(movie.size(), 100000u);
    EXPECT_TRUE(testing::ReadFileBytes(leftOut) == movie);
  }
  // The converter leaves pictures out as it runs.
  testing::TemporaryFolder folder;
  const std::string input = folder.File("c60.mp4");
  ASSERT_TRUE(testing::MakeMedia(
      testing::Joined(testing::PictureSource("320x240", "60", 3), {testing::SoundSource(3), x264}),
      input));
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), input, "/t:1000"}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string everyPicture = folder.File("every.mov");
  ASSERT_TRUE(MakeMovie(input, everyPicture, 30, false));
  EXPECT_TRUE(testing::ReadFileBytes(folder.File("c60.MOV")) ==
              testing::ReadFileBytes(everyPicture));
}

}  // namespace
}  // namespace tallowick
