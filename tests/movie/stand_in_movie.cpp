/*
 * Lays down chunks of recognisable sound and constant picture streams through a real MovieWriter,
 * so that a reader can tell which chunk any sound byte belongs to.
 */
#include "stand_in_movie.h"

#include <cstring>

namespace tallowick::testing {

bool StandInEncoder::EncodeFrame(const FrameImage&, int, RowReadiness*, EncodedStream& stream) {
  ++calls_;
  if (failing_) return false;
  return stream.Assign(stream_.data(), stream_.size());
}

// Runs from 0x40 to 0x7F, so chunk 64 sounds like chunk 0 again.
uint8_t ChunkSoundByte(uint32_t chunkIndex) { return static_cast<uint8_t>(0x40 + chunkIndex % 64); }

ByteBuffer ChunkSound(uint32_t bytes, uint32_t chunkIndex) {
  ByteBuffer sound;
  sound.Reset(bytes);
  std::memset(sound.data(), ChunkSoundByte(chunkIndex), bytes);
  return sound;
}

void WriteChunks(MovieWriter& writer, uint32_t chunks) {
  const ChunkParameters parameters = writer.chunkParameters();
  for (uint32_t i = 0; i < chunks; ++i) {
    // Numbered by the writer's count, not by `i`, so the pattern follows chunks it already holds.
    writer.StartChunk(ChunkSound(parameters.audioChunkBytes, writer.chunkCount()));
    for (uint32_t j = 0; j < parameters.framesPerChunk; ++j) writer.AppendFrame(FrameImage{}, 75);
    writer.EndChunk();
  }
}

}  // namespace tallowick::testing
