// A frame written again from the stream the writer kept: the very bytes of
// the frame before.
#include <gtest/gtest.h>

#include <vector>

#include "common/files/output_file.h"
#include "movie/movie_writer.h"
#include "movie_facts.h"
#include "stand_in_movie.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick {
namespace {

using testing::ChunkSound;
using testing::ReadFileBytes;
using testing::ReadMovieFacts;
using testing::TemporaryFolder;

// Stream i is 1000 + 7 i bytes of the value i + 1, so that every frame's
// bytes and length differ from its neighbours'.
class NumberedEncoder : public FrameEncoder {
 public:
  // The image, the quality and the readiness argument are ignored, so the tests can pass an empty
  // FrameImage. The stream depends on the number of earlier calls alone. Its value starts at 1,
  // never reaching zero in the few calls made here, which keeps stream bytes distinct from zero
  // padding.
  bool EncodeFrame(const FrameImage&, int, RowReadiness*, EncodedStream& stream) override {
    const std::vector<uint8_t> bytes(1000 + 7 * calls_, static_cast<uint8_t>(calls_ + 1));
    ++calls_;
    return stream.Assign(bytes.data(), bytes.size());
  }
  // Counts encoded frames only, so a repeat that went through the encoder again would show up
  // here.
  uint32_t calls() const { return calls_; }

 private:
  uint32_t calls_ = 0;
};

// The range isn't checked: offset + length must lie within the movie.
std::vector<uint8_t> FrameBytes(const std::vector<uint8_t>& movie, uint32_t offset,
                                uint32_t length) {
  return std::vector<uint8_t>(movie.begin() + offset, movie.begin() + offset + length);
}

TEST(MovieRepeatTest, RepeatsTheFrameBeforeWithItsPadBytesAndTableEntry) {
  TemporaryFolder folder;
  OutputFile file;
  ASSERT_TRUE(file.Create(folder.File("movie.MOV")));
  NumberedEncoder encoder;
  MovieWriter writer;
  const ChunkParameters parameters = ChunkParametersFor(10);  // 5 frames a chunk
  writer.BeginMovie(file, parameters, encoder);

  // The file position is taken before and after the refused repeat, to show that it wrote nothing
  // as well as returning false.
  uint64_t before = 0;
  ASSERT_TRUE(file.Position(before));
  EXPECT_FALSE(writer.RepeatLastFrame()) << "there is no frame before";
  uint64_t after = 0;
  ASSERT_TRUE(file.Position(after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(writer.frameCount(), 0u);

  // Frames: 0, 1, 1, 1, 2 | 3, 3, 4, 5, 6.
  writer.StartChunk(ChunkSound(parameters.audioChunkBytes, 0));
  writer.AppendFrame(FrameImage{}, 75);
  writer.AppendFrame(FrameImage{}, 75);
  EXPECT_TRUE(writer.RepeatLastFrame());
  EXPECT_TRUE(writer.RepeatLastFrame());
  writer.AppendFrame(FrameImage{}, 75);
  writer.EndChunk();
  writer.StartChunk(ChunkSound(parameters.audioChunkBytes, 1));
  writer.AppendFrame(FrameImage{}, 75);
  // The first repeat in the second chunk must copy stream 3, the frame just appended, and not one
  // left over from the first chunk.
  EXPECT_TRUE(writer.RepeatLastFrame());
  for (int i = 0; i < 3; ++i) writer.AppendFrame(FrameImage{}, 75);
  writer.EndChunk();
  writer.Finalise(10, 320, 240);
  ASSERT_TRUE(file.Close());
  ASSERT_FALSE(writer.WriteFailed());
  EXPECT_EQ(writer.frameCount(), 10u);
  // Ten frames from seven encodings: the other three are repeats.
  EXPECT_EQ(encoder.calls(), 7u);

  const std::vector<uint8_t> movie = ReadFileBytes(folder.File("movie.MOV"));
  const testing::MovieFacts facts = ReadMovieFacts(movie);
  ASSERT_EQ(facts.error, "");
  ASSERT_EQ(facts.video.sampleSizes.size(), 10u);
  ASSERT_EQ(facts.video.chunkOffsets.size(), 2u);
  // Each frame's bytes, laid end to end from its chunk's first picture.
  std::vector<std::vector<uint8_t>> frames;
  // The format stores no offset for a single picture, so each is found by adding up the sizes
  // before it in its chunk. A repeat with a wrong table entry would shift every later frame of
  // that chunk.
  for (uint32_t chunk = 0; chunk < 2; ++chunk) {
    uint32_t offset = facts.video.chunkOffsets[chunk];
    for (uint32_t i = chunk * 5; i < chunk * 5 + 5; ++i) {
      frames.push_back(FrameBytes(movie, offset, facts.video.sampleSizes[i]));
      offset += facts.video.sampleSizes[i];
    }
  }
  // The stream expected at each frame number; equal neighbours are the repeats.
  const std::vector<uint32_t> streamOf{0, 1, 1, 1, 2, 3, 3, 4, 5, 6};
  for (uint32_t i = 0; i < 10; ++i) {
    const uint32_t stream = streamOf[i];
    const uint32_t length = 1000 + 7 * stream;
    // Streams 0 and 1, of 1000 and 1007 bytes, both pad to 1008, so here only the byte values tell
    // them apart. Stream 6 grows from 1042 to 1056.
    ASSERT_EQ(frames[i].size(), (length + 15) / 16 * 16) << "frame " << i;
    for (uint32_t j = 0; j < frames[i].size(); ++j) {
      ASSERT_EQ(frames[i][j], j < length ? stream + 1 : 0) << "frame " << i << ", byte " << j;
    }
  }
}

}  // namespace
}  // namespace tallowick
