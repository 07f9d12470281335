// The media data, the sample tables and the finished header of movies made of
// stand-in pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/big_endian.h"
#include "movie/movie_template.h"
#include "stand_in_movie.h"
#include "written_movie.h"

namespace tallowick {
namespace {

using testing::MediaDataMismatch;
using testing::MovieFacts;
using testing::ReadMovieFacts;
using testing::WriteStandInMovie;
using testing::WrittenMovie;

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
  // Integer division drops the remainder, so a value already on a multiple stays where it is: 9990
  // to 16 gives 10005 / 16 * 16 = 10000, while 1024 stays 1024. The multiple must not be zero.
  return (value + multiple - 1) / multiple * multiple;
}

// 30 fps, 60 pictures whose streams are 9,990 bytes each.
TEST(MovieLayoutTest, SixtyPicturesAtThirtyFps) {
  const WrittenMovie movie = WriteStandInMovie(30, 4, 9990);
  ASSERT_FALSE(movie.writeFailed);
  // 512 bytes of file head, four chunks of 154,112 bytes and a `moov` of 1274 bytes: 512 + 616,448
  // + 1274 = 618,234.
  EXPECT_EQ(movie.bytes.size(), 618234u);
  EXPECT_EQ(movie.frameCount, 60u);
  EXPECT_EQ(movie.chunkCount, 4u);

  // A chunk holds 4000 sound bytes and 15 pictures of 10,000 bytes, 154,000 in all, which rounds
  // up to 154,112, or 301 * 512. The offsets start behind the 512-byte head and grow by that step.
  const std::vector<uint32_t> soundChunks{512, 154624, 308736, 462848};
  // The pictures follow their chunk's sound directly, so each offset is the sound offset plus
  // 4000.
  const std::vector<uint32_t> pictureChunks{4512, 158624, 312736, 466848};
  // The table holds the padded length: a stream of 9990 bytes takes 10,000 in the file, so that
  // adding up sizes leads from one picture to the next.
  EXPECT_EQ(movie.sampleSizes, std::vector<uint32_t>(60, 10000));
  EXPECT_EQ(movie.audioChunkOffsets, soundChunks);
  EXPECT_EQ(movie.videoChunkOffsets, pictureChunks);

  const MovieFacts facts = ReadMovieFacts(movie.bytes);
  ASSERT_EQ(facts.error, "");
  // The `mdat` size counts the head and all chunks, which makes it equal to the offset at which
  // `moov` begins.
  EXPECT_EQ(facts.mdatSize, 616960u);
  EXPECT_EQ(facts.moovOffset, 616960u);
  EXPECT_EQ(facts.moovSize, 1274u);
  EXPECT_EQ(facts.movieTimeScale, 30u);
  EXPECT_EQ(facts.movieDuration, 60u);

  const testing::TrackFacts& video = facts.video;
  EXPECT_EQ(video.handlerSubtype, "vide");
  EXPECT_EQ(video.trackDuration, 60u);
  // Track dimensions are 16.16 fixed point, hence the shift; the picture description further down
  // holds the same width and height as plain integers.
  EXPECT_EQ(video.trackWidth, 320u << 16);
  EXPECT_EQ(video.trackHeight, 240u << 16);
  EXPECT_EQ(video.mediaTimeScale, 30u);
  EXPECT_EQ(video.mediaDuration, 60u);
  EXPECT_EQ(facts.jpegWidth, 320u);
  EXPECT_EQ(facts.jpegHeight, 240u);
  // One duration entry covers the whole track: 60 samples of one tick each, at 30 ticks a second,
  // last two seconds.
  EXPECT_EQ(video.timeToSampleCount, 60u);
  EXPECT_EQ(video.timeToSampleDuration, 1u);
  EXPECT_EQ(video.samplesPerChunk, 15u);
  // 16 bytes of fixed fields, a four-byte count and 60 sizes of four bytes: 16 + 4 + 240 = 260.
  EXPECT_EQ(video.sampleSizeAtomSize, 260u);
  // Zero says that the samples differ in size and that a table of sizes follows. The sound track
  // has 1 here instead and needs no table, only its count.
  EXPECT_EQ(video.constantSampleSize, 0u);
  EXPECT_EQ(video.sampleSizes, std::vector<uint32_t>(60, 10000));
  // The template's 566 header bytes, the count and the 60 sizes come before this atom: 566 + 4 +
  // 240 = 810.
  EXPECT_EQ(video.chunkOffsetAtomOffset - facts.moovOffset, 810u);
  EXPECT_EQ(video.chunkOffsetAtomSize, 32u);
  EXPECT_EQ(video.chunkOffsets, pictureChunks);
  // The nested atoms all end where the sound track begins, at 842 from the start of `moov`. The
  // track starts at 116, so it is 842 - 116 = 726 bytes long; a table entry more lengthens each of
  // the atoms around it by four.
  EXPECT_EQ(video.trakSize, 726u);
  EXPECT_EQ(video.mdiaSize, 626u);
  EXPECT_EQ(video.minfSize, 552u);
  EXPECT_EQ(video.stblSize, 454u);

  const testing::TrackFacts& sound = facts.sound;
  EXPECT_EQ(sound.handlerSubtype, "soun");
  EXPECT_EQ(sound.trakOffset, 617802u);
  EXPECT_EQ(sound.trakOffset - facts.moovOffset, 842u);
  // Two seconds of sound at 8000 one-byte samples a second, equal to four chunks of 4000.
  EXPECT_EQ(sound.trackDuration, 16000u);
  EXPECT_EQ(sound.mediaTimeScale, 8000u);
  EXPECT_EQ(sound.mediaDuration, 16000u);
  EXPECT_EQ(facts.soundSampleRate, 8000u << 16);
  EXPECT_EQ(sound.timeToSampleCount, 16000u);
  EXPECT_EQ(sound.samplesPerChunk, 4000u);
  EXPECT_EQ(sound.constantSampleSize, 1u);
  EXPECT_EQ(sound.sampleSizeCount, 16000u);
  EXPECT_EQ(sound.chunkOffsetAtomSize, 32u);
  EXPECT_EQ(sound.chunkOffsets, soundChunks);
  EXPECT_EQ(sound.trakSize, 432u);
  EXPECT_EQ(sound.mdiaSize, 332u);
  EXPECT_EQ(sound.minfSize, 258u);
  EXPECT_EQ(sound.stblSize, 164u);

  // The stream length is passed without its padding, 9990 rather than 10,000, since the tables
  // alone can't tell where a stream ends and its fill begins.
  EXPECT_EQ(MediaDataMismatch(movie.bytes, facts, movie.parameters, 9990), "");
}

// Outside the fields a finished movie sets, its header is the template's.
TEST(MovieLayoutTest, HeaderBytesThatAreNotPatchedComeFromTheTemplate) {
  const WrittenMovie movie = WriteStandInMovie(30, 4, 9990);
  // The slices below are cut at fixed offsets without a bounds check, so a movie of another length
  // has to stop the test here.
  ASSERT_EQ(movie.bytes.size(), 618234u);
  auto expectTemplateExcept = [&](uint64_t fileOffset, const TemplatePiece& piece,
                                  std::vector<std::pair<size_t, size_t>> patched) {
    std::vector<uint8_t> expected(PieceBytes(piece), PieceBytes(piece) + piece.length);
    std::vector<uint8_t> actual(movie.bytes.begin() + fileOffset,
                                movie.bytes.begin() + fileOffset + piece.length);
    // The listed fields are zeroed on both sides, which takes them out of the comparison; their
    // values are checked by the other tests. Offsets count from the start of the piece, not of the
    // file.
    for (auto [offset, length] : patched) {
      std::fill_n(expected.begin() + offset, length, 0);
      std::fill_n(actual.begin() + offset, length, 0);
    }
    EXPECT_EQ(actual, expected) << "piece at template offset " << piece.offset;
  };
  expectTemplateExcept(0, fileHeadPiece, {{0, 4}});
  // Adding the piece's template offset of 512 gives the field: 28 is the movie time scale at 540,
  // and 550 the size of the video `stsz` at 1062. A field that the writer begins to set must be
  // added here, or the comparison fails.
  expectTemplateExcept(616960, movieHeaderPiece,
                       {{0, 4},
                        {28, 4},
                        {32, 4},
                        {116, 4},
                        {152, 4},
                        {208, 4},
                        {212, 4},
                        {216, 4},
                        {244, 4},
                        {248, 4},
                        {290, 4},
                        {388, 4},
                        {444, 2},
                        {446, 2},
                        {514, 4},
                        {542, 4},
                        {550, 4}});
  expectTemplateExcept(616960 + 810, videoChunkOffsetHeadPiece, {{0, 4}});
  // The sound time scale, at 128 in this piece, is missing from the list on purpose of the check:
  // it must still be the template's 8000 at every frame rate.
  expectTemplateExcept(617802, soundTrackPiece,
                       {{0, 4},
                        {36, 4},
                        {100, 4},
                        {132, 4},
                        {174, 4},
                        {268, 4},
                        {344, 4},
                        {372, 4},
                        {396, 4},
                        {400, 4}});
}

struct LayoutCase {
  const char* name;
  int32_t fps;
  uint32_t chunks;
  uint32_t streamLength;
  // Expected lengths: up to the end of the video track, of the sound track,
  // of the whole `moov`; and the chunk tables' capacity.
  uint32_t videoPart;
  // Without chunks this track takes 416 bytes, the 412 of the template piece and a four-byte
  // count. Each chunk adds one offset of four bytes, so two chunks give 424.
  uint32_t soundTrack;
  uint32_t moovLength;
  // The expected values equal 262,144 divided by the pictures in a chunk, rounded down: 17,476 for
  // 15 pictures, 10,485 for 25.
  uint32_t chunkCapacity;
};

// GoogleTest finds this function by the argument's type and prints the name in place of the
// struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class MovieLayoutCaseTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MovieLayoutCaseTest, LaysOutChunksTablesAndHeader) {
  const LayoutCase& c = GetParam();
  // 160 by 96 differs from the 320 by 240 that the template holds, so a writer that left the
  // dimensions alone would be caught here.
  const WrittenMovie movie = WriteStandInMovie(c.fps, c.chunks, c.streamLength, 160, 96);
  ASSERT_FALSE(movie.writeFailed);
  const ChunkParameters& parameters = movie.parameters;
  const uint32_t frames = c.chunks * parameters.framesPerChunk;
  EXPECT_EQ(movie.frameCount, frames);
  EXPECT_EQ(movie.chunkCount, c.chunks);
  EXPECT_EQ(movie.chunkCapacity, c.chunkCapacity);

  const MovieFacts facts = ReadMovieFacts(movie.bytes);
  ASSERT_EQ(facts.error, "");
  EXPECT_EQ(facts.sound.trakOffset - facts.moovOffset, c.videoPart);
  EXPECT_EQ(facts.sound.trakSize, c.soundTrack);
  EXPECT_EQ(facts.moovSize, c.moovLength);

  // Every chunk takes its sound and pictures rounded up to 512 bytes.
  const uint64_t picture = RoundUp(c.streamLength, 16);
  // Pictures are padded one by one before the sum is rounded. With one picture of 500 bytes that
  // is 4000 + 512 = 4512, and the chunk takes 4608.
  const uint64_t chunk =
      RoundUp(parameters.audioChunkBytes + parameters.framesPerChunk * picture, 512);
  const uint64_t mediaEnd = 512 + c.chunks * chunk;
  EXPECT_EQ(facts.mdatSize, mediaEnd);
  EXPECT_EQ(facts.moovOffset, mediaEnd);
  EXPECT_EQ(movie.bytes.size(), mediaEnd + c.moovLength);
  std::vector<uint32_t> soundChunks, pictureChunks;
  // With no chunks the loop doesn't run, and the empty lists must match empty tables.
  for (uint32_t k = 0; k < c.chunks; ++k) {
    soundChunks.push_back(static_cast<uint32_t>(512 + k * chunk));
    pictureChunks.push_back(soundChunks.back() + parameters.audioChunkBytes);
  }
  EXPECT_EQ(facts.sound.chunkOffsets, soundChunks);
  EXPECT_EQ(facts.video.chunkOffsets, pictureChunks);
  EXPECT_EQ(facts.video.sampleSizes, std::vector<uint32_t>(frames, picture));
  EXPECT_EQ(movie.audioChunkOffsets, soundChunks);
  EXPECT_EQ(movie.videoChunkOffsets, pictureChunks);
  EXPECT_EQ(movie.sampleSizes, facts.video.sampleSizes);

  const uint32_t soundSamples = c.chunks * parameters.audioChunkBytes;
  EXPECT_EQ(facts.movieTimeScale, static_cast<uint32_t>(c.fps));
  EXPECT_EQ(facts.movieDuration, frames);
  EXPECT_EQ(facts.video.trackDuration, frames);
  EXPECT_EQ(facts.video.mediaTimeScale, static_cast<uint32_t>(c.fps));
  EXPECT_EQ(facts.video.mediaDuration, frames);
  EXPECT_EQ(facts.video.timeToSampleCount, frames);
  EXPECT_EQ(facts.video.samplesPerChunk, parameters.framesPerChunk);
  EXPECT_EQ(facts.video.trackWidth, 160u << 16);
  EXPECT_EQ(facts.video.trackHeight, 96u << 16);
  EXPECT_EQ(facts.jpegWidth, 160u);
  EXPECT_EQ(facts.jpegHeight, 96u);
  EXPECT_EQ(facts.sound.trackDuration, soundSamples);
  EXPECT_EQ(facts.sound.mediaDuration, soundSamples);
  EXPECT_EQ(facts.sound.timeToSampleCount, soundSamples);
  EXPECT_EQ(facts.sound.sampleSizeCount, soundSamples);
  EXPECT_EQ(facts.sound.samplesPerChunk, parameters.audioChunkBytes);

  EXPECT_EQ(MediaDataMismatch(movie.bytes, facts, parameters, c.streamLength), "");
}

// The video part is 586 bytes plus four for each picture and each chunk: 50 pictures in 2 chunks
// give 586 + 200 + 8 = 794. With the sound track's 424 bytes the `moov` is 1218 long.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieLayoutCaseTest,
    ::testing::Values(LayoutCase{"NoPictures", 30, 0, 9990, 586, 416, 1002, 17476},
                      LayoutCase{"TwentyFiveFpsFiftyPictures", 25, 2, 9990, 794, 424, 1218, 10485},
                      LayoutCase{"TwentyNineFpsTwentyNinePictures", 29, 1, 9990, 706, 420, 1126,
                                 9039},
                      LayoutCase{"OnePicturePerChunk", 2, 3, 500, 610, 428, 1038, 262144},
                      // No fill behind a stream that is already a multiple of 16.
                      LayoutCase{"StreamAlreadyAligned", 30, 1, 1024, 650, 420, 1070, 17476},
                      // 4000 + 96 bytes end the first chunk at 4608, a multiple of 512.
                      LayoutCase{"ChunkEndsOnABoundary", 2, 2, 96, 602, 424, 1026, 262144}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(MovieLayoutTest, MovieWithoutPicturesIsTheTemplateWithEmptyTables) {
  const WrittenMovie movie = WriteStandInMovie(30, 0, 9990);
  ASSERT_FALSE(movie.writeFailed);
  // 512 bytes of head and 1002 of `moov`. That is 12 more than the template's 1502, for the three
  // zero counts the tables still carry.
  ASSERT_EQ(movie.bytes.size(), 1514u);
  EXPECT_EQ(LoadBigEndian32(movie.bytes.data()), 512u);
  const MovieFacts facts = ReadMovieFacts(movie.bytes);
  ASSERT_EQ(facts.error, "");
  // The fixed 16 bytes and a count of zero; the chunk offset atoms likewise shrink to 12 bytes and
  // their count.
  EXPECT_EQ(facts.video.sampleSizeAtomSize, 20u);
  EXPECT_EQ(facts.video.chunkOffsetAtomSize, 16u);
  EXPECT_EQ(facts.sound.chunkOffsetAtomSize, 16u);
  EXPECT_EQ(facts.movieDuration, 0u);
  EXPECT_EQ(facts.sound.mediaDuration, 0u);
}

}  // namespace
}  // namespace tallowick
