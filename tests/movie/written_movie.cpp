/*
 * Writes a movie to a temporary file, keeps both the writer's tables and the bytes read back, and
 * checks media data against the tables found in a file. The check walks the bytes from behind the
 * `mdat` head to `moov`, each range starting where the one before ended, so that no byte between
 * goes unchecked. It stops at the first difference and returns it as text.
 */
#include "written_movie.h"

#include "common/files/output_file.h"
#include "movie/movie_writer.h"
#include "stand_in_movie.h"
#include "support/file_contents.h"
#include "support/temporary_folder.h"

namespace tallowick::testing {

namespace {

std::vector<uint32_t> Entries(const SampleTable& table, uint32_t count) {
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < count; ++i) entries.push_back(table.Entry(i));
  return entries;
}

// Empty when bytes [begin, end) all hold `value`.
std::string RunMismatch(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end,
                        uint8_t value, const std::string& what) {
  // Checked before any byte is read, so offsets from a bad table give a message instead of a read
  // past the end. An empty range inside the data passes.
  if (end > bytes.size() || begin > end) {
    return what + ": bytes " + std::to_string(begin) + " to " + std::to_string(end) +
           " are outside the media data";
  }
  for (uint64_t i = begin; i < end; ++i) {
    if (bytes[i] != value) {
      return what + ": byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) +
             ", expected " + std::to_string(value);
    }
  }
  return "";
}

}  // namespace

WrittenMovie WriteStandInMovie(int32_t fps, uint32_t chunks, uint32_t streamLength, int32_t width,
                               int32_t height) {
  // Declared before the file, so that the folder outlives it on every return.
  TemporaryFolder folder;
  OutputFile file;
  WrittenMovie movie;
  movie.parameters = ChunkParametersFor(fps);
  if (!file.Create(folder.File("movie.MOV"))) {
    movie.writeFailed = true;
    return movie;
  }
  StandInEncoder encoder(streamLength);
  MovieWriter writer;
  writer.BeginMovie(file, movie.parameters, encoder);
  WriteChunks(writer, chunks);
  writer.Finalise(fps, width, height);
  // Closed before the bytes are read back below, so that the read sees the finished file.
  file.Close();
  movie.writeFailed = writer.WriteFailed();
  movie.frameCount = writer.frameCount();
  movie.chunkCount = writer.chunkCount();
  movie.chunkCapacity = writer.videoChunkOffsetTable().capacity();
  movie.sampleSizes = Entries(writer.sampleSizeTable(), writer.frameCount());
  movie.videoChunkOffsets = Entries(writer.videoChunkOffsetTable(), writer.chunkCount());
  movie.audioChunkOffsets = Entries(writer.audioChunkOffsetTable(), writer.chunkCount());
  movie.bytes = ReadFileBytes(folder.File("movie.MOV"));
  return movie;
}

std::string MediaDataMismatch(const std::vector<uint8_t>& bytes, const MovieFacts& facts,
                              const ChunkParameters& parameters, uint32_t streamLength) {
  const std::vector<uint32_t>& soundAt = facts.sound.chunkOffsets;
  const std::vector<uint32_t>& picturesAt = facts.video.chunkOffsets;
  const std::vector<uint32_t>& sizes = facts.video.sampleSizes;
  // The loops below index all three tables by chunk and frame; equal sizes here keep those indices
  // in range. With 15 frames per chunk, 2 chunks need 30 sample sizes.
  if (soundAt.size() != picturesAt.size() ||
      sizes.size() != picturesAt.size() * parameters.framesPerChunk) {
    return "the tables disagree on the number of chunks";
  }
  // The `mdat` head takes the first 8 bytes. Without chunks the zeros must reach up to `moov`.
  std::string mismatch =
      RunMismatch(bytes, 8, soundAt.empty() ? facts.moovOffset : soundAt[0], 0, "head slack");
  for (size_t k = 0; k < soundAt.size() && mismatch.empty(); ++k) {
    const std::string chunk = "chunk " + std::to_string(k);
    // Widened to 64 bits so that an offset near the 32-bit limit cannot wrap round.
    mismatch = RunMismatch(bytes, soundAt[k], soundAt[k] + uint64_t{parameters.audioChunkBytes},
                           ChunkSoundByte(static_cast<uint32_t>(k)), chunk + " sound");
    if (mismatch.empty() && picturesAt[k] != soundAt[k] + parameters.audioChunkBytes) {
      mismatch = chunk + " pictures do not follow its sound";
    }
    uint64_t at = picturesAt[k];
    for (uint32_t j = 0; j < parameters.framesPerChunk && mismatch.empty(); ++j) {
      const std::string picture = chunk + " picture " + std::to_string(j);
      const uint32_t size = sizes[k * parameters.framesPerChunk + j];
      mismatch = RunMismatch(bytes, at, at + streamLength, StandInEncoder::fill, picture);
      // With a stream of 1000 bytes and a table size of 1024, the last 24 bytes must be zero. A
      // table size below the stream length makes the range end before it begins, which is reported
      // as a mismatch too.
      if (mismatch.empty()) {
        mismatch = RunMismatch(bytes, at + streamLength, at + size, 0, picture + " fill");
      }
      at += size;
    }
    // The last chunk has no successor, so its fill runs to `moov`. A next chunk that starts before
    // this one's pictures end also counts as a mismatch.
    const uint64_t next = k + 1 < soundAt.size() ? soundAt[k + 1] : facts.moovOffset;
    if (mismatch.empty()) mismatch = RunMismatch(bytes, at, next, 0, chunk + " fill");
  }
  return mismatch;
}

}  // namespace tallowick::testing
