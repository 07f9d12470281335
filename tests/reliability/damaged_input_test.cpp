// Cut, damaged and foreign input files, made at test time from good small
// samples: every run ends in bounded time, either with a whole movie or with
// the message that the input cannot be opened (at once, or once none of its
// pictures could be decoded), and never by a signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/chunk_parameters.h"
#include "converter_runs.h"
#include "media_files.h"
#include "movie_check.h"
#include "support/console_lines.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ProcessResult;
using testing::TemporaryFolder;

// The output is kept small: a damaged time stamp far ahead makes the movie
// run up to its capacity, and those frames should not take long.
const std::vector<std::string> smallOutput = {"/w:32", "/h:24"};

struct Variant {
  std::string name;  // file name, extension included
  std::vector<uint8_t> bytes;
};

// Converts every variant in `folder` and checks how each run ended.
void ExpectEachRunEndsCleanly(const TemporaryFolder& folder, const std::vector<Variant>& variants) {
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    const std::string input = folder.File(variant.name);
    testing::WriteFileBytes(input, variant.bytes);
    const std::string stem = input.substr(0, input.rfind('.'));
    std::vector<std::string> arguments = smallOutput;
    arguments.push_back(input);

    const ProcessResult run = testing::RunConverter(arguments, folder.path(), 60);
    // Either converted or refused, by the program itself.
    const bool converted = run.exited && run.exitStatus == 0;
    ASSERT_TRUE(testing::EndedWithStatus(run, converted ? 0 : 1));
    if (converted) {
      EXPECT_TRUE(testing::EndsWith(run.standardOutput, testing::DoneAndExiting()))
          << run.standardOutput;
      EXPECT_EQ(testing::CheckMovie(stem + ".MOV", ChunkParametersFor(30)).problem, "");
    } else {
      if (run.standardOutput != testing::openFailed) {
        EXPECT_EQ(run.standardOutput, std::string(texts::proceeding) + testing::openFailed);
        EXPECT_TRUE(
            testing::EndsWith(run.standardError, ": none of its pictures could be decoded\n"))
            << run.standardError;
      }
      EXPECT_FALSE(testing::FileExists(stem + ".MOV"));
      EXPECT_FALSE(testing::FileExists(stem + ".JPG"));
    }
    EXPECT_EQ(testing::ReadFileBytes(input), variant.bytes) << "the input was changed";
  }
}

// A number below `bound` from the generator, the same on every platform.
size_t Below(std::mt19937& random, size_t bound) { return random() % bound; }

// Cuts at three random points, three sets of bit flips spread over the whole
// file (a few, dozens, hundreds) and the first kilobyte alone.
std::vector<Variant> DamagedCopies(const std::string& name, const std::vector<uint8_t>& good,
                                   uint32_t seed) {
  std::mt19937 random(seed);
  const std::string extension = name.substr(name.rfind('.'));
  std::vector<Variant> variants;
  for (int i = 0; i < 3; ++i) {
    const size_t length = 1 + Below(random, good.size() - 1);
    variants.push_back({"cut" + std::to_string(i) + extension,
                        std::vector<uint8_t>(good.begin(), good.begin() + length)});
  }
  for (size_t flips : {4, 40, 400}) {
    std::vector<uint8_t> damaged = good;
    for (size_t i = 0; i < flips; ++i)
      damaged[Below(random, damaged.size())] ^= static_cast<uint8_t>(1u << Below(random, 8));
    variants.push_back({"flips" + std::to_string(flips) + extension, damaged});
  }
  variants.push_back(
      {"first_kilobyte" + extension, std::vector<uint8_t>(good.begin(), good.begin() + 1024)});
  return variants;
}

struct Sample {
  const char* name;
  std::vector<std::string> codecs;  // ffmpeg output arguments
};

void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

class DamagedInputTest : public ::testing::TestWithParam<Sample> {};

TEST_P(DamagedInputTest, EndsWithAWholeMovieOrCannotOpen) {
  const Sample& sample = GetParam();
  TemporaryFolder folder;
  const std::string good = folder.File(std::string("good_") + sample.name);
  ASSERT_TRUE(testing::MakeMedia(testing::Joined(testing::PictureSource("64x48", "25", 2),
                                                 {testing::SoundSource(2), sample.codecs}),
                                 good));
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(good);
  ASSERT_GT(bytes.size(), 4096u);
  // The seed depends only on the sample, so a failure comes back every time.
  uint32_t seed = 0;
  for (const char* c = sample.name; *c; ++c) seed = seed * 31 + static_cast<uint8_t>(*c);
  ExpectEachRunEndsCleanly(folder, DamagedCopies(sample.name, bytes, seed));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DamagedInputTest,
    ::testing::Values(Sample{"h264_aac.mp4",
                             {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                              "-c:a", "aac"}},
                      Sample{"mjpeg_pcm.avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}},
                      Sample{"vp8_vorbis.webm", {"-c:v", "libvpx", "-c:a", "libvorbis"}},
                      Sample{"flv1_mp3.flv", {"-c:v", "flv", "-c:a", "libmp3lame"}}),
    [](const ::testing::TestParamInfo<Sample>& info) {
      std::string name = info.param.name;
      return name.substr(0, name.find('.'));
    });

TEST(ForeignInputTest, EmptyFileAndRandomBytesCannotBeOpened) {
  TemporaryFolder folder;
  std::mt19937 random(20240611);
  std::vector<uint8_t> noise(64 * 1024);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  ExpectEachRunEndsCleanly(folder, {{"empty.mp4", {}}, {"noise.avi", noise}});
}

}  // namespace
}  // namespace tallowick
