// How full a movie may get: the sample tables and the 4 GiB of 32-bit offsets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/big_endian.h"
#include "common/files/output_file.h"
#include "movie/movie_writer.h"
#include "movie_facts.h"
#include "stand_in_movie.h"
#include "support/file_contents.h"
#include "support/quicktime_walker.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ChunkSound;
using testing::ReadFileBytes;
using testing::StandInEncoder;
using testing::TemporaryFolder;
using testing::WriteChunks;

constexpr uint64_t fourGiB = uint64_t{1} << 32;

uint64_t FileLength(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// 5000 pictures a chunk leave room for 52 chunks, 260,000 of the 262,144
// entries of the sample size table.
TEST(MovieCapacityTest, StopsAtTheLastWholeChunkThatTheTablesHold) {
  TemporaryFolder folder;
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("movie.MOV")));
  StandInEncoder encoder(16);
  MovieWriter writer;
  writer.BeginMovie(file, {5000, 4000}, encoder);
  uint32_t chunks = 0;
  while (writer.HasRoomForChunk(8, 8) && chunks < 60) {
    WriteChunks(writer, 1);
    ++chunks;
  }
  EXPECT_EQ(writer.chunkCount(), 52u);
  EXPECT_EQ(writer.frameCount(), 260000u);
  writer.Finalise(30, 8, 8);
  ASSERT_FALSE(writer.WriteFailed());
  ASSERT_TRUE(file.Close());

  const std::vector<uint8_t> bytes = ReadFileBytes(folder.File("movie.MOV"));
  const testing::MovieFacts facts = testing::ReadMovieFacts(bytes);
  ASSERT_EQ(facts.error, "");
  EXPECT_EQ(facts.video.sampleSizes.size(), 260000u);
  EXPECT_EQ(facts.video.chunkOffsets.size(), 52u);
  EXPECT_EQ(facts.sound.chunkOffsets.size(), 52u);
  EXPECT_EQ(facts.sound.chunkOffsets.back() + 4000, facts.video.chunkOffsets.back());
}

// With more pictures to a chunk than the sample size table holds, not even
// one chunk fits: every call that would write past the tables fails the movie
// and writes nothing.
TEST(MovieCapacityTest, CallsBeyondTheTablesFailTheMovieAndWriteNothing) {
  enum class Call { StartChunk, AppendFrame, EndChunk };
  for (Call call : {Call::StartChunk, Call::AppendFrame, Call::EndChunk}) {
    SCOPED_TRACE(static_cast<int>(call));
    TemporaryFolder folder;
    OutputFile file;
    ASSERT_TRUE(file.Create(folder.File("movie.MOV")));
    StandInEncoder encoder(16);
    MovieWriter writer;
    writer.BeginMovie(file, {262145, 4000}, encoder);
    EXPECT_EQ(writer.videoChunkOffsetTable().capacity(), 0u);
    EXPECT_FALSE(writer.HasRoomForChunk(8, 8));
    ASSERT_FALSE(writer.WriteFailed());
    switch (call) {
      case Call::StartChunk:
        writer.StartChunk(ChunkSound(4000, 0));
        break;
      case Call::AppendFrame:
        writer.AppendFrame(FrameImage{}, 75);
        break;
      case Call::EndChunk:
        writer.EndChunk();
        break;
    }
    EXPECT_TRUE(writer.WriteFailed());
    EXPECT_EQ(encoder.calls(), 0u);
    EXPECT_EQ(writer.frameCount(), 0u);
    EXPECT_EQ(writer.chunkCount(), 0u);
    file.Close();
    EXPECT_EQ(FileLength(folder.File("movie.MOV")), 512u);
  }
}

// One chunk takes every entry of the sample size table: a repeat of the
// frame before once the tables are full fails the movie, as a frame
// appended there does, and writes nothing.
TEST(MovieCapacityTest, ARepeatBeyondTheTablesFailsTheMovieAndWritesNothing) {
  TemporaryFolder folder;
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("movie.MOV")));
  StandInEncoder encoder(16);
  MovieWriter writer;
  writer.BeginMovie(file, {262144, 4000}, encoder);
  ASSERT_TRUE(writer.HasRoomForChunk(8, 8));
  writer.StartChunk(ChunkSound(4000, 0));
  writer.AppendFrame(FrameImage{}, 75);
  for (uint32_t frame = 1; frame < 262144; ++frame) ASSERT_TRUE(writer.RepeatLastFrame()) << frame;
  ASSERT_FALSE(writer.WriteFailed());
  uint64_t full = 0;
  ASSERT_TRUE(file.Position(full));
  EXPECT_TRUE(writer.RepeatLastFrame());
  EXPECT_TRUE(writer.WriteFailed());
  EXPECT_EQ(writer.frameCount(), 262144u);
  EXPECT_EQ(encoder.calls(), 1u);
  uint64_t after = 0;
  ASSERT_TRUE(file.Position(after));
  EXPECT_EQ(after, full);
}

// The file is moved far out (a sparse file) as if most of 4 GiB were media
// data already.
class FarOutMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.Create(path_));
    writer_.BeginMovie(file_, ChunkParametersFor(30), encoder_);
    ASSERT_FALSE(writer_.WriteFailed());
    // Not every file system takes a file this long.
    ASSERT_TRUE(file_.SeekTo(fourGiB - 1));
    if (!file_.WriteAll("", 1)) GTEST_SKIP() << "the temporary folder takes no 4 GiB file";
    ASSERT_EQ(ftruncate(file_.descriptor(), 512), 0);
    ASSERT_TRUE(file_.SeekTo(512));
  }

  void MoveTo(uint64_t position) { ASSERT_TRUE(file_.SeekTo(position)); }

  TemporaryFolder folder_;
  std::string path_ = folder_.File("movie.MOV");
  OutputFile file_;
  StandInEncoder encoder_{9990};
  MovieWriter writer_;
};

TEST_F(FarOutMovie, HasRoomOnlyWhileTheWholeChunkAndHeaderStayBelow4GiB) {
  struct Case {
    uint64_t position;
    int32_t width, height;
    bool room;
  } cases[] = {
      {512, 320, 240, true},
      {fourGiB / 2, 1920, 1088, true},
      {fourGiB - (256u << 20), 320, 240, true},
      // 15 pictures of 320 x 240 may well take more than 1 MiB.
      {fourGiB - (1u << 20), 320, 240, false},
      // A single picture of 4096 x 4096 may take far more than 16 MiB.
      {fourGiB - (256u << 20), 4096, 4096, false},
      {fourGiB - 1, 8, 8, false},
  };
  for (const Case& c : cases) {
    MoveTo(c.position);
    EXPECT_EQ(writer_.HasRoomForChunk(c.width, c.height), c.room)
        << c.position << " " << c.width << "x" << c.height;
  }
}

TEST_F(FarOutMovie, AChunkWithRoomGivesAFinishedMovieBelow4GiB) {
  const uint64_t start = fourGiB - (256u << 20);
  MoveTo(start);
  ASSERT_TRUE(writer_.HasRoomForChunk(320, 240));
  WriteChunks(writer_, 1);
  writer_.Finalise(30, 320, 240);
  ASSERT_FALSE(writer_.WriteFailed());
  ASSERT_TRUE(file_.Close());

  // 4000 bytes of sound and 15 pictures of 10,000 bytes, filled to 512.
  const uint64_t mediaEnd = start + 154112;
  const uint64_t moovLength = 1002 + 4 * (15 + 2 * 1);
  EXPECT_EQ(FileLength(path_), mediaEnd + moovLength);
  std::ifstream stream(path_, std::ios::binary);
  std::vector<uint8_t> head(4), moov(moovLength);
  stream.read(reinterpret_cast<char*>(head.data()), 4);
  stream.seekg(static_cast<std::streamoff>(mediaEnd));
  stream.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(moovLength));
  ASSERT_TRUE(stream);
  EXPECT_EQ(LoadBigEndian32(head.data()), mediaEnd);
  const testing::QuickTimeWalk walk = testing::WalkQuickTime(moov);
  ASSERT_EQ(walk.error, "");
  ASSERT_EQ(walk.atoms.size(), 1u);
  const testing::QuickTimeAtom* soundOffsets =
      walk.atoms[0].Child("trak", 1) == nullptr
          ? nullptr
          : walk.atoms[0].Child("trak", 1)->Find("mdia/minf/stbl/stco");
  ASSERT_NE(soundOffsets, nullptr);
  EXPECT_EQ(LoadBigEndian32(&moov[soundOffsets->offset + 16]), start);
}

// Called without asking for room, a chunk that reaches 4 GiB fails the movie.
TEST_F(FarOutMovie, WritesNothingThatWouldReach4GiB) {
  MoveTo(fourGiB - 3000);
  writer_.StartChunk(ChunkSound(4000, 0));
  EXPECT_TRUE(writer_.WriteFailed());
  uint64_t position = 0;
  ASSERT_TRUE(file_.Position(position));
  EXPECT_EQ(position, fourGiB - 3000);
}

}  // namespace
}  // namespace tallowick
