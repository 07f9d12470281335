// The movie made while the pictures that make no frame are left out of
// decoding is byte for byte the movie made from every picture: for H.264
// clips of more pictures a second than the movie has frames, with B-frames,
// with a declared length that the pictures outlast (the interleaver drops
// what lies beyond it) and with stamps out of order; and the converter
// itself makes that movie too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_files.h"
#include "support/case_names.h"
#include "support/file_contents.h"
#include "support/process_runner.h"
#include "support/program_ending.h"
#include "support/temporary_folder.h"
#include "wired_movie.h"

namespace tallowick {
namespace {

// As the converter makes its movie with /t:1000 (the thumbnail not
// written): the stamps bounded by the declared lengths.
WiredMovieChoices AsARun() {
  WiredMovieChoices choices;
  choices.thumbnailTime = 1000;
  choices.boundTimeStamps = true;
  return choices;
}

// x264 with B-frames, and AAC sound.
std::vector<std::string> X264() {
  return {"-c:v", "libx264",  "-preset", "veryfast", "-bf",
          "3",    "-pix_fmt", "yuv420p", "-c:a",     "aac"};
}

struct Clip {
  const char* name;
  std::string file;
  std::string rate;                // of the source's pictures
  std::vector<std::string> codec;  // after the sources
  int32_t fps;                     // of the movie
  double declaredMs = 0;           // a length written into the file, or 0
};

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

std::vector<Clip> Clips() {
  const std::vector<std::string> x264 = X264();
  // Decoding order 40 is stamped as the picture after a second later.
  std::vector<std::string> shuffled = x264;
  shuffled.insert(shuffled.end(), {"-bsf:v", "setts=pts=if(eq(N\\,40)\\,PTS+1000\\,PTS)"});
  return {
      {"60 fps", "c60.mp4", "60", x264, 30},
      {"50 fps", "c50.mp4", "50", x264, 30},
      {"60 fps into 25", "c60.mkv", "60", x264, 25},
      // The pictures beyond 2.035 s (the declared length and a chunk) are
      // dropped: one of the frame at 2.0333 s is kept, the nearer one not.
      {"50 fps, length declared short", "short.mkv", "50", x264, 30, 1535},
      {"60 fps, stamps out of order", "shuffled.mkv", "60", shuffled, 30},
  };
}

class UnshownPicturesMovieTest : public ::testing::TestWithParam<Clip> {};

TEST_P(UnshownPicturesMovieTest, MovieIsTheOneThatEveryPictureMakes) {
  const Clip& clip = GetParam();
  testing::TemporaryFolder folder;
  const std::string input = folder.File(clip.file);
  ASSERT_TRUE(testing::MakeMedia(testing::Joined(testing::PictureSource("320x240", clip.rate, 3),
                                                 {testing::SoundSource(3), clip.codec}),
                                 input));
  if (clip.declaredMs > 0) {
    ASSERT_TRUE(testing::DeclareMatroskaLength(input, clip.declaredMs));
  }
  const std::string everyPicture = folder.File("every.mov");
  const std::string leftOut = folder.File("left-out.mov");
  WiredMovieChoices choices = AsARun();
  choices.fps = clip.fps;
  ASSERT_TRUE(MakeWiredMovie(input, everyPicture, choices));
  WiredMovieChoices leavingOut = choices;
  leavingOut.leaveOutUnshownPictures = true;
  ASSERT_TRUE(MakeWiredMovie(input, leftOut, leavingOut));
  const std::vector<uint8_t> movie = testing::ReadFileBytes(everyPicture);
  ASSERT_GT(movie.size(), 100000u);
  EXPECT_TRUE(testing::ReadFileBytes(leftOut) == movie);
}

INSTANTIATE_TEST_SUITE_P(Clips, UnshownPicturesMovieTest, ::testing::ValuesIn(Clips()),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                           return testing::CaseName(info.param.name);
                         });

// The converter leaves pictures out as it runs.
TEST(UnshownPicturesRunTest, MovieIsTheOneThatEveryPictureMakes) {
  testing::TemporaryFolder folder;
  const std::string input = folder.File("c60.mp4");
  ASSERT_TRUE(testing::MakeMedia(testing::Joined(testing::PictureSource("320x240", "60", 3),
                                                 {testing::SoundSource(3), X264()}),
                                 input));
  const testing::ProcessResult run =
      testing::RunProcess({testing::ConverterPath(), input, "/t:1000"}, folder.path());
  ASSERT_TRUE(testing::EndedWithStatus(run, 0));
  const std::string everyPicture = folder.File("every.mov");
  ASSERT_TRUE(MakeWiredMovie(input, everyPicture, AsARun()));
  EXPECT_TRUE(testing::ReadFileBytes(folder.File("c60.MOV")) ==
              testing::ReadFileBytes(everyPicture));
}

}  // namespace
}  // namespace tallowick
