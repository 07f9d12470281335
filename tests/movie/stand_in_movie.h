// Movies written in tests without the JPEG library: a frame encoder that
// writes a stream of a chosen length, and chunks laid down in the order the
// frame pipeline uses.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_buffer.h"
#include "common/files/output_file.h"
#include "movie/frame_encoder.h"
#include "movie/movie_writer.h"

namespace tallowick::testing {

// Makes a stream of `streamLength` bytes of `fill` for every picture.
class StandInEncoder : public FrameEncoder {
 public:
  static constexpr uint8_t fill = 0xD5;

  explicit StandInEncoder(uint32_t streamLength) : stream_(streamLength, fill) {}

  bool EncodeFrame(const FrameImage& image, int quality, RowReadiness* rowsReady,
                   EncodedStream& stream) override;

  void SetStreamLength(uint32_t length) { stream_.assign(length, fill); }
  uint32_t streamLength() const { return static_cast<uint32_t>(stream_.size()); }
  // Makes every further call fail without writing.
  void FailFromNowOn() { failing_ = true; }
  uint64_t calls() const { return calls_; }

 private:
  std::vector<uint8_t> stream_;
  bool failing_ = false;
  uint64_t calls_ = 0;
};

// Every sound byte of chunk `chunkIndex`: non-zero and different for
// neighbouring chunks.
uint8_t ChunkSoundByte(uint32_t chunkIndex);
ByteBuffer ChunkSound(uint32_t bytes, uint32_t chunkIndex);

// Writes `chunks` whole chunks: sound, `framesPerChunk` pictures, fill.
void WriteChunks(MovieWriter& writer, uint32_t chunks);

}  // namespace tallowick::testing
