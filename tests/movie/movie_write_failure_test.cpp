// A movie whose writes, seeks or pictures fail: the writer says so and
// writes nothing more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files/output_file.h"
#include "movie/movie_writer.h"
#include "stand_in_movie.h"
#include "support/small_disk.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::StandInEncoder;
using testing::TemporaryFolder;
using testing::WriteChunks;

uint64_t LengthOnDisk(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// After the first failure, more chunks and the header leave the file and the
// encoder untouched.
void ExpectNothingMoreWritten(MovieWriter& writer, const StandInEncoder& encoder,
                              const std::string& path) {
  ASSERT_TRUE(writer.WriteFailed());
  const uint64_t length = LengthOnDisk(path);
  const uint64_t calls = encoder.calls();
  const uint32_t frames = writer.frameCount();
  EXPECT_FALSE(writer.HasRoomForChunk(320, 240));
  WriteChunks(writer, 2);
  writer.Finalise(30, 320, 240);
  EXPECT_TRUE(writer.WriteFailed());
  EXPECT_EQ(LengthOnDisk(path), length);
  EXPECT_EQ(encoder.calls(), calls);
  EXPECT_EQ(writer.frameCount(), frames);
}

TEST(MovieWriteFailureTest, AFileThatTakesNoBytesFailsAtItsHead) {
  OutputFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  StandInEncoder encoder(100);
  MovieWriter writer;
  writer.BeginMovie(file, ChunkParametersFor(30), encoder);
  EXPECT_TRUE(writer.WriteFailed());
  WriteChunks(writer, 1);
  writer.Finalise(30, 320, 240);
  EXPECT_EQ(encoder.calls(), 0u);
  EXPECT_EQ(writer.frameCount(), 0u);
  EXPECT_EQ(writer.chunkCount(), 0u);
}

TEST(MovieWriteFailureTest, APictureThatCannotBeEncodedFailsTheMovie) {
  TemporaryFolder folder;
  const std::string path = folder.File("movie.MOV");
  OutputFile file;
  ASSERT_TRUE(file.Create(path));
  StandInEncoder encoder(100);
  MovieWriter writer;
  writer.BeginMovie(file, ChunkParametersFor(30), encoder);
  WriteChunks(writer, 1);
  ASSERT_FALSE(writer.WriteFailed());
  encoder.FailFromNowOn();
  writer.StartChunk(testing::ChunkSound(4000, 1));
  writer.AppendFrame(FrameImage{}, 75);
  EXPECT_EQ(writer.frameCount(), 15u);
  ExpectNothingMoreWritten(writer, encoder, path);
}

// A pipe takes the bytes but has no position to tell.
TEST(MovieWriteFailureTest, APositionThatCannotBeHadFailsTheMovie) {
  TemporaryFolder folder;
  const std::string path = folder.File("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile file;
  ASSERT_TRUE(file.Create(path));
  StandInEncoder encoder(100);
  MovieWriter writer;
  writer.BeginMovie(file, ChunkParametersFor(30), encoder);
  ASSERT_FALSE(writer.WriteFailed());
  EXPECT_FALSE(writer.HasRoomForChunk(320, 240));
  writer.StartChunk(testing::ChunkSound(4000, 0));
  EXPECT_TRUE(writer.WriteFailed());
  writer.AppendFrame(FrameImage{}, 75);
  EXPECT_EQ(encoder.calls(), 0u);
  file.Close();
  close(reader);
}

struct FullDiskCase {
  const char* name;
  uint32_t streamLength;
  // Chunks written whole before the disk is full.
  uint32_t wholeChunks;
  // Whether all of the media data fits and the header is what fails.
  bool headerFails;
  // Pictures handed to the encoder, the failing one included.
  uint64_t picturesTried;
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class MovieFullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

// One picture and 4000 sound bytes to a chunk (2 fps); the disk fills up in
// the sound, in a picture, or in the header.
TEST_P(MovieFullDiskTest, FailsAtTheFirstWriteThatDoesNotFit) {
  TALLOWICK_IN_OWN_MOUNT_NAMESPACE();
  const FullDiskCase& c = GetParam();
  // A file system of 64 KiB.
  testing::SmallDisk disk(16 * testing::pageBytes);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.File("movie.MOV");
  OutputFile file;
  ASSERT_TRUE(file.Create(path));
  StandInEncoder encoder(c.streamLength);
  MovieWriter writer;
  writer.BeginMovie(file, ChunkParametersFor(2), encoder);
  WriteChunks(writer, c.headerFails ? c.wholeChunks : c.wholeChunks + 1);
  EXPECT_EQ(writer.chunkCount(), c.wholeChunks);
  EXPECT_EQ(writer.WriteFailed(), !c.headerFails);
  EXPECT_EQ(encoder.calls(), c.picturesTried);
  writer.Finalise(2, 320, 240);
  ExpectNothingMoreWritten(writer, encoder, path);
}

INSTANTIATE_TEST_SUITE_P(Disks, MovieFullDiskTest,
                         ::testing::Values(
                             // Chunks of 4608 bytes: the 15th begins at 65,024 and its sound
                             // does not fit.
                             FullDiskCase{"InTheSound", 600, 14, false, 14},
                             // Chunks of 8192 bytes: the picture of the 8th runs past 65,536.
                             FullDiskCase{"InAPicture", 4192, 7, false, 8},
                             // One chunk of 64,512 bytes ends the media data at 65,024; the
                             // header does not fit behind it.
                             FullDiskCase{"InTheHeader", 60512, 1, true, 1}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace tallowick
