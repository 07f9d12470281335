// Lays sound and pictures into the movie's media data chunk by chunk, keeps
// the three sample tables, and writes the movie header at the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/byte_buffer.h"
#include "common/chunk_parameters.h"
#include "common/encoded_stream.h"
#include "common/files/output_file.h"
#include "common/pictures/frame_image.h"
#include "common/status.h"
#include "movie/frame_encoder.h"
#include "movie/sample_table.h"

namespace tallowick {

// What is yet to be written before a chunk that is asked about: frames,
// chunk starts and chunk ends made but not written yet.
struct StepsAhead {
  uint32_t frames = 0;
  uint32_t chunkStarts = 0;
  uint32_t chunkEnds = 0;
};

class MovieWriter {
 public:
  // Reserves and clears the tables and writes the file head (template bytes
  // 0 to 511) to `file`, which was just created empty. The writer uses `file`
  // and `encoder` until `Finalise` has returned.
  void BeginMovie(OutputFile& file, const ChunkParameters& chunkParameters, FrameEncoder& encoder);
  // Whether one more whole chunk, started once `ahead` is written, still fits
  // in the tables and keeps the finished movie below 4 GiB. Asked before
  // every `StartChunk`. Every picture of the chunk, and of `ahead`, is
  // counted at `WorstCasePictureBytes` of `width` x `height`
  // (movie_limits.h), each chunk end of `ahead` at 511 pad bytes, the
  // header at its largest. With nothing ahead the answer is exact; with
  // something ahead, true means the exact answer once it is written will
  // be true as well, unless a write fails on the way.
  bool HasRoomForChunk(int32_t width, int32_t height, const StepsAhead& ahead = StepsAhead{}) const;
  // Writes the sound of the next chunk (`audioChunkBytes` bytes) and records
  // the chunk's offsets.
  void StartChunk(const ByteBuffer& sound);
  // Encodes one picture, appends its stream at the end of the file and pads
  // it to 16 bytes; with `rowsReady`, the rows of an image still being drawn
  // are waited for. May throw std::bad_alloc, as the encoder does, with
  // nothing written.
  void AppendFrame(const FrameImage& image, int quality, RowReadiness* rowsReady = nullptr);
  // Appends one picture encoded elsewhere, its whole JPEG stream, at the
  // end of the file and pads it to 16 bytes, as `AppendFrame` does. False
  // `encoded`: the picture could not be encoded, which fails the movie.
  // Once the frame is written the writer keeps its stream for repeats, and
  // `stream` takes the block of the frame before, for the next picture.
  void AppendEncodedFrame(bool encoded, EncodedStream& stream);
  // Writes the frame before again, its stream (kept since it was written)
  // and pad bytes, for a picture that makes one more frame on a canvas left
  // as it was (the encoder would write the very same bytes). True once the
  // frame is dealt with: written, or the movie failed on the way (as
  // `AppendFrame` does beyond the tables). False, with nothing written, when
  // there is no frame before or the movie has failed: the caller then
  // appends the frame as usual.
  bool RepeatLastFrame();
  // Pads the chunk to the next multiple of 512 bytes of the file.
  void EndChunk();
  // Sets the `mdat` size and appends and patches the `moov` atom.
  void Finalise(int32_t fps, int32_t width, int32_t height);

  // True once any write or seek of the movie has failed, or a call would
  // have gone beyond the tables; nothing more is written after that.
  bool WriteFailed() const { return writeFailed_; }
  // Ok while the movie has not failed; then the movie not written, with the
  // system's error number (errno) of the write or seek that failed it (0
  // when it failed for want of room).
  Status status() const {
    if (!writeFailed_) return Status{};
    return Status{Failure::outputNotWritten, FailedFile::movie, failureError_};
  }
  uint32_t frameCount() const { return frameCount_; }
  // `frameCount` as any other thread may read it while the frames are
  // written, for a progress display.
  uint32_t framesWritten() const { return framesWritten_.load(std::memory_order_relaxed); }
  uint32_t chunkCount() const { return chunkCount_; }
  const ChunkParameters& chunkParameters() const { return chunkParameters_; }

  // Entry i: the length of frame i in the file, pad bytes included.
  const SampleTable& sampleSizeTable() const { return sampleSizeTable_; }
  // Entry i: the file offset of the first picture of chunk i.
  const SampleTable& videoChunkOffsetTable() const { return videoChunkOffsetTable_; }
  // Entry i: the file offset of the sound of chunk i.
  const SampleTable& audioChunkOffsetTable() const { return audioChunkOffsetTable_; }
  // Frames the tables can hold: whole chunks only.
  uint32_t frameCapacity() const;

 private:
  // Marks the movie as failed; always false.
  bool Fail();
  // The file's current position; fails the movie when it cannot be had or
  // lies beyond 32 bits.
  bool CurrentPosition(uint32_t& position);
  // Writes `stream` and its pad bytes as the next frame at the file's
  // position; false, the movie failed, when it cannot be.
  bool WriteFrame(const EncodedStream& stream);
  bool Write(const void* data, size_t size);
  bool WriteZeros(uint32_t count);
  bool WriteBigEndian32(uint32_t value);
  bool SeekToEnd();
  bool Patch32(uint64_t offset, uint32_t value);
  bool Patch16(uint64_t offset, uint16_t value);
  bool WriteFinishedHeader(int32_t fps, int32_t width, int32_t height);

  OutputFile* file_ = nullptr;
  FrameEncoder* encoder_ = nullptr;
  bool writeFailed_ = false;
  int failureError_ = 0;
  uint32_t frameCount_ = 0;
  // A copy of `frameCount_`, stored by the thread that writes the frames.
  std::atomic<uint32_t> framesWritten_{0};
  uint32_t chunkCount_ = 0;
  ChunkParameters chunkParameters_{};
  SampleTable sampleSizeTable_;
  SampleTable videoChunkOffsetTable_;
  SampleTable audioChunkOffsetTable_;
  ByteBuffer padBuffer_;
  // The stream of the picture `AppendFrame` encodes.
  EncodedStream stream_;
  // The stream of the frame written last, for repeats.
  EncodedStream lastStream_;
};

}  // namespace tallowick
