// Frames encoded on several threads ahead of the movie writer: the movie is
// the very one that encoding and writing each frame in turn gives, however
// the frames finish, at the end of the room and when a write fails.
#include "movie/encoding_queue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/files/output_file.h"
#include "common/threads/resource_shortage.h"
#include "movie/movie_writer.h"
#include "real_jpeg.h"
#include "stamp_encoders.h"
#include "stand_in_movie.h"
#include "support/file_contents.h"
#include "support/finish_within.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::CanvasImage;
using testing::ChunkSound;
using testing::EncodingGate;
using testing::ReadFileBytes;
using testing::StampEncoders;
using testing::TemporaryFolder;

constexpr uint64_t fourGiBytes = uint64_t{1} << 32;

// One call of the frame pipeline into the movie.
struct Call {
  enum Kind { chunkStart, frame, repeat, chunkEnd } kind;
  uint8_t picture = 0;  // a frame's
};

// Chunks of `framesPerChunk` frames, each chunk's sound first; every third
// frame repeats the one before.
std::vector<Call> Chunks(uint32_t chunks, uint32_t framesPerChunk, uint8_t firstPicture = 0) {
  std::vector<Call> calls;
  uint8_t picture = firstPicture;
  uint32_t frame = 0;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    calls.push_back({Call::chunkStart});
    for (uint32_t i = 0; i < framesPerChunk; ++i, ++frame) {
      if (frame % 3 == 2) {
        calls.push_back({Call::repeat});
      } else {
        calls.push_back({Call::frame, picture});
        picture = static_cast<uint8_t>((picture + 1) % 250);
      }
    }
    calls.push_back({Call::chunkEnd});
  }
  return calls;
}

// Plays `call` into a movie writer or an encoding queue, which take the same
// calls. The image's buffer is overwritten after each frame: what the movie
// gets must not depend on it any more.
template <typename Target>
void Play(Target& target, const Call& call, CanvasImage& image, uint8_t& lastPicture,
          uint32_t chunkIndex) {
  switch (call.kind) {
    case Call::chunkStart:
      target.StartChunk(ChunkSound(4000, chunkIndex));
      break;
    case Call::frame:
      image.pixels[0] = call.picture;
      target.AppendFrame(image.image(), 75);
      lastPicture = call.picture;
      image.pixels[0] = 0xEE;
      break;
    case Call::repeat:
      // Once the movie has failed there is nothing to repeat.
      if (!target.RepeatLastFrame()) {
        image.pixels[0] = lastPicture;
        target.AppendFrame(image.image(), 75);
      }
      break;
    case Call::chunkEnd:
      target.EndChunk();
      break;
  }
}

// A movie file written by one writer.
struct MovieUnderTest {
  explicit MovieUnderTest(const std::string& filePath) : path(filePath) {
    EXPECT_TRUE(file.Create(path));
    writer.BeginMovie(file, ChunkParametersFor(30), *encoder);
  }

  std::string path;
  OutputFile file;
  std::unique_ptr<FrameEncoder> encoder = StampEncoders().MakeEncoder();
  MovieWriter writer;
  CanvasImage image{8, 8};
  uint8_t lastPicture = 0;
  uint32_t chunks = 0;
};

// Plays `calls` into the movie directly, each frame encoded and written as
// it comes.
void PlayDirectly(MovieUnderTest& movie, const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    Play(movie.writer, call, movie.image, movie.lastPicture, movie.chunks);
    if (call.kind == Call::chunkEnd) ++movie.chunks;
  }
}

// The same through `queue`; after every call no more than `mostAhead`
// frames are made but not written.
void PlayQueued(MovieUnderTest& movie, EncodingQueue& queue, const std::vector<Call>& calls,
                uint32_t mostAhead) {
  for (const Call& call : calls) {
    Play(queue, call, movie.image, movie.lastPicture, movie.chunks);
    if (call.kind == Call::chunkEnd) ++movie.chunks;
    ASSERT_LE(queue.frameCount() - movie.writer.frameCount(), mostAhead);
  }
}

TEST(EncodingQueueTest, FramesFinishedOutOfOrderGoIntoTheMovieInTheirOrder) {
  TemporaryFolder folder;
  const std::vector<Call> calls = Chunks(6, 15);
  MovieUnderTest direct(folder.File("direct.MOV"));
  PlayDirectly(direct, calls);
  direct.writer.Finalise(30, 8, 8);
  ASSERT_FALSE(direct.writer.WriteFailed());
  ASSERT_TRUE(direct.file.Close());

  MovieUnderTest queued(folder.File("queued.MOV"));
  EncodingGate gate;
  StampEncoders encoders(&gate);
  EncodingQueue queue(queued.writer);
  queue.EncodeAhead(encoders, 3, 5);
  testing::FinishWithin(std::chrono::seconds(60), "the queued movie", [&] {
    // Three threads take pictures 0, 1 and 2; 2 finishes first, then 1.
    for (uint8_t picture : {0, 1, 2}) gate.Hold(picture);
    ASSERT_EQ(calls[4].kind, Call::frame);
    ASSERT_EQ(calls[4].picture, 2);
    PlayQueued(queued, queue, std::vector<Call>(calls.begin(), calls.begin() + 5), 5);
    gate.WaitForBegun(3);
    gate.Release(2);
    gate.WaitForEncoded(2);
    gate.Release(1);
    gate.WaitForEncoded(1);
    // Picture 3, which a thread is free for.
    PlayQueued(queued, queue, {calls[5]}, 5);
    EXPECT_EQ(queued.writer.frameCount(), 0u) << "written before the frame made first";
    EXPECT_EQ(queue.frameCount(), 5u);
    gate.Release(0);
    PlayQueued(queued, queue, std::vector<Call>(calls.begin() + 6, calls.end()), 5);
    queue.Flush();
  });
  EXPECT_EQ(queue.frameCount(), queued.writer.frameCount());
  queued.writer.Finalise(30, 8, 8);
  ASSERT_FALSE(queue.Failed());
  ASSERT_TRUE(queued.file.Close());

  EXPECT_EQ(queued.writer.frameCount(), 90u);
  EXPECT_TRUE(ReadFileBytes(queued.path) == ReadFileBytes(direct.path)) << "the movies differ";
  // One image buffer for each frame that may be on its way.
  EXPECT_LE(gate.distinctBuffers(), 5u);
}

// Encoding threads whose encoders cannot be made (for want of memory) leave
// every frame to the thread that makes them: the same movie, and no wait
// for good.
TEST(EncodingQueueTest, ThreadsThatGiveOutLeaveTheFramesToTheWriter) {
  TemporaryFolder folder;
  const std::vector<Call> calls = Chunks(4, 15);
  MovieUnderTest direct(folder.File("direct.MOV"));
  PlayDirectly(direct, calls);
  direct.writer.Finalise(30, 8, 8);
  ASSERT_TRUE(direct.file.Close());

  MovieUnderTest queued(folder.File("queued.MOV"));
  testing::FinishWithin(std::chrono::seconds(60), "the queued movie", [&] {
    StampEncoders encoders(nullptr, true);
    EncodingQueue queue(queued.writer);
    queue.EncodeAhead(encoders, 3, 6);
    PlayQueued(queued, queue, calls, 6);
    queue.Flush();
  });
  queued.writer.Finalise(30, 8, 8);
  ASSERT_FALSE(queued.writer.WriteFailed());
  ASSERT_TRUE(queued.file.Close());
  EXPECT_EQ(NotedResourceShortage(), ResourceShortage::memory);
  ClearResourceShortage();
  EXPECT_TRUE(ReadFileBytes(queued.path) == ReadFileBytes(direct.path)) << "the movies differ";
}

// The file moved far out (a sparse file), as if most of 4 GiB were media
// data already; false when the file system takes no such file.
bool MoveFarOut(OutputFile& file, uint64_t position) {
  if (!file.SeekTo(fourGiBytes - 1) || !file.WriteAll("", 1)) return false;
  return ftruncate(file.descriptor(), 512) == 0 && file.SeekTo(position);
}

// Up to `count` bytes of the file from `offset` on.
std::vector<uint8_t> BytesOf(const std::string& path, uint64_t offset,
                             uint64_t count = UINT64_MAX) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  const uint64_t end = static_cast<uint64_t>(stream.tellg());
  std::vector<uint8_t> bytes(offset < end ? std::min(count, end - offset) : 0);
  stream.seekg(static_cast<std::streamoff>(offset));
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Near 4 GiB the frames on their way, counted at their worst, leave no room
// long before the written ones do: the queue then writes them and asks
// again, so the movie takes as many chunks as when each frame is written as
// it comes.
TEST(EncodingQueueTest, AtTheEndOfTheRoomTakesTheChunksOfFramesWrittenInTurn) {
  TemporaryFolder folder;
  // Room for about 370 chunks of 21 KB; each frame on its way counts 1.5 MB.
  const uint64_t start = fourGiBytes - (32u << 20);
  MovieUnderTest direct(folder.File("direct.MOV"));
  if (!MoveFarOut(direct.file, start)) GTEST_SKIP() << "the temporary folder takes no 4 GiB file";
  const std::vector<Call> chunk = Chunks(1, 15);
  while (direct.writer.HasRoomForChunk(320, 240) && direct.chunks < 1000)
    PlayDirectly(direct, chunk);
  direct.writer.Finalise(30, 320, 240);
  ASSERT_FALSE(direct.writer.WriteFailed());
  ASSERT_TRUE(direct.file.Close());
  ASSERT_GT(direct.chunks, 300u);
  ASSERT_LT(direct.chunks, 1000u);

  MovieUnderTest queued(folder.File("queued.MOV"));
  ASSERT_TRUE(MoveFarOut(queued.file, start));
  StampEncoders encoders;
  EncodingQueue queue(queued.writer);
  queue.EncodeAhead(encoders, 3, 4);
  while (queue.HasRoomForChunk(320, 240) && queued.chunks < 1000)
    ASSERT_NO_FATAL_FAILURE(PlayQueued(queued, queue, chunk, 4));
  queue.Flush();
  queued.writer.Finalise(30, 320, 240);
  ASSERT_FALSE(queue.Failed());
  ASSERT_TRUE(queued.file.Close());

  EXPECT_EQ(queued.chunks, direct.chunks);
  EXPECT_EQ(queued.writer.frameCount(), direct.writer.frameCount());
  EXPECT_TRUE(BytesOf(queued.path, 0, 512) == BytesOf(direct.path, 0, 512)) << "the heads differ";
  EXPECT_TRUE(BytesOf(queued.path, start) == BytesOf(direct.path, start)) << "the movies differ";
}

// Files of the process may grow to `bytes` only while it lives; a write
// beyond fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signalBefore_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, signalBefore_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool set() const { return set_; }

 private:
  rlimit before_{};
  sighandler_t signalBefore_ = SIG_DFL;
  bool set_ = false;
};

// A write that fails while frames are on their way fails the movie at the
// same frame, with the same bytes in the file, and nothing more is written.
TEST(EncodingQueueTest, AWriteFailureStopsTheMovieWhereWritingInTurnStopsIt) {
  TemporaryFolder folder;
  const std::vector<Call> chunk = Chunks(1, 15);
  MovieUnderTest direct(folder.File("direct.MOV"));
  MovieUnderTest queued(folder.File("queued.MOV"));
  StampEncoders encoders;
  EncodingQueue queue(queued.writer);
  queue.EncodeAhead(encoders, 3, 4);
  {
    // Within the eighth chunk or so.
    FileSizeLimit limit(180000);
    ASSERT_TRUE(limit.set());
    for (uint32_t i = 0; i < 20 && direct.writer.HasRoomForChunk(8, 8); ++i)
      PlayDirectly(direct, chunk);
    for (uint32_t i = 0; i < 20 && queue.HasRoomForChunk(8, 8); ++i)
      ASSERT_NO_FATAL_FAILURE(PlayQueued(queued, queue, chunk, 4));
    queue.Flush();
  }
  ASSERT_TRUE(direct.writer.WriteFailed());
  EXPECT_EQ(direct.writer.status().error, EFBIG);
  EXPECT_GT(direct.writer.chunkCount(), 4u);
  EXPECT_TRUE(queue.Failed());
  EXPECT_EQ(queued.writer.status().error, EFBIG);
  EXPECT_EQ(queued.writer.frameCount(), direct.writer.frameCount());
  EXPECT_EQ(queued.writer.chunkCount(), direct.writer.chunkCount());
  EXPECT_TRUE(ReadFileBytes(queued.path) == ReadFileBytes(direct.path)) << "the files differ";

  // Nothing more, now that the limit is gone.
  const size_t length = ReadFileBytes(queued.path).size();
  const uint32_t frames = queued.writer.frameCount();
  EXPECT_FALSE(queue.HasRoomForChunk(8, 8));
  ASSERT_NO_FATAL_FAILURE(PlayQueued(queued, queue, chunk, 4));
  queue.Flush();
  EXPECT_EQ(ReadFileBytes(queued.path).size(), length);
  EXPECT_EQ(queued.writer.frameCount(), frames);
}

}  // namespace
}  // namespace tallowick
