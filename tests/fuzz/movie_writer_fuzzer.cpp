// The movie writer fed any sequence of chunks and frames, into a file in
// memory: chunks opened as the frame pipeline opens them (after asking for
// room) or not, sound of any length, frames of any length (some far beyond
// any JPEG stream, made by leaving a hole in the file), frames that fail,
// repeats, chunks ended early or late. A movie the writer finalises without
// a failure must be well formed, below 4 GiB and hold what its tables say;
// one written in the pipeline's order must never fail and must be whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/big_endian.h"
#include "common/byte_buffer.h"
#include "common/chunk_parameters.h"
#include "common/files/output_file.h"
#include "memory_file.h"
#include "movie/frame_encoder.h"
#include "movie/movie_facts.h"
#include "movie/movie_limits.h"
#include "movie/movie_writer.h"
#include "movie/stand_in_movie.h"
#include "movie_script.h"
#include "whole_movie.h"

namespace {

using tallowick::fuzzing::MemoryFile;
using tallowick::fuzzing::MovieStep;

// The highest frame rate tried: beyond it one chunk is more than the tables hold.
constexpr uint32_t highestFps = 600000;
// The widest and tallest picture tried, in multiples of 8.
constexpr uint32_t largestSizeInEights = 4095;

// The bytes really written to one movie (holes not counted): enough for a
// movie of full tables from about 200 frames a second.
constexpr uint64_t writtenBytesBudget = 16 << 20;
// Movies longer than this (with holes) are not read back whole.
constexpr uint64_t largestReadMovie = 24 << 20;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "movie_writer_fuzzer: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Gives whatever stream the next frame is told to be.
class ScriptedEncoder : public tallowick::FrameEncoder {
 public:
  // `length` bytes of stand-in stream.
  void WriteNext(uint32_t length) {
    stream_.assign(length, tallowick::testing::StandInEncoder::fill);
    fails_ = false;
  }
  // A long stream: `length` bytes, at most the most a stream held in
  // memory is given here.
  void WriteLongNext(uint64_t length) {
    WriteNext(static_cast<uint32_t>(std::min<uint64_t>(length, mostLongStream)));
  }
  // `length` bytes, then a failure.
  void FailNext(uint32_t length) {
    WriteNext(length);
    fails_ = true;
  }

  bool EncodeFrame(const tallowick::FrameImage&, int, tallowick::RowReadiness*,
                   tallowick::EncodedStream& stream) override {
    return stream.Assign(stream_.data(), stream_.size()) && !fails_;
  }

 private:
  static constexpr uint64_t mostLongStream = 1 << 20;
  std::vector<uint8_t> stream_;
  bool fails_ = false;
};

uint32_t Load32At(const MemoryFile& file, uint64_t offset) {
  uint8_t bytes[4] = {};
  if (!file.ReadAt(offset, bytes, sizeof bytes)) {
    Finding("the movie ends before " + std::to_string(offset));
  }
  return tallowick::LoadBigEndian32(bytes);
}

// One movie: the calls the input asks for, then the checks.
class Script {
 public:
  explicit Script(const uint8_t* data, size_t size) : input_(data, size) {}

  void Run(MemoryFile& movie) {
    fps_ = static_cast<int32_t>(input_.Take(4) % highestFps + 1);
    width_ = static_cast<int32_t>(8 * (input_.Take(2) % largestSizeInEights + 1));
    height_ = static_cast<int32_t>(8 * (input_.Take(2) % largestSizeInEights + 1));
    parameters_ = tallowick::ChunkParametersFor(fps_);
    if (!file_.Create(movie.path())) Finding("the memory file cannot be opened as the movie");
    writer_.BeginMovie(file_, parameters_, encoder_);
    while (!input_.AtEnd() && WithinBudget()) Step();
    if (pipelineOrder_ && inChunk_) CompleteChunk(1);
    writer_.Finalise(fps_, width_, height_);
    file_.Close();
    Check(movie);
  }

 private:
  bool WithinBudget() {
    uint64_t position = 0;
    return file_.Position(position) && position < writtenBytesBudget;
  }

  // The chunk's sound as the pipeline hands it over.
  tallowick::ByteBuffer Sound(uint32_t bytes) const {
    return tallowick::testing::ChunkSound(bytes, writer_.chunkCount());
  }

  // Opens a chunk as the pipeline does, when there is room for it.
  bool StartChunkWithRoom() {
    if (inChunk_ || !writer_.HasRoomForChunk(width_, height_)) return false;
    writer_.StartChunk(Sound(parameters_.audioChunkBytes));
    inChunk_ = true;
    framesInChunk_ = 0;
    return true;
  }

  void AppendFrame(uint32_t length) {
    encoder_.WriteNext(length);
    writer_.AppendFrame(tallowick::FrameImage{}, 75);
  }

  // The rest of the open chunk's frames, each `length` bytes, then its end.
  void CompleteChunk(uint32_t length) {
    while (framesInChunk_ < parameters_.framesPerChunk) {
      AppendFrame(length);
      ++framesInChunk_;
    }
    writer_.EndChunk();
    inChunk_ = false;
  }

  void Step() {
    switch (input_.TakeStep()) {
      case MovieStep::StartChunkWithRoom:
        if (!StartChunkWithRoom() && inChunk_) pipelineOrder_ = false;
        break;
      case MovieStep::StartChunkWithSound:
        writer_.StartChunk(Sound(input_.Take(4) % (parameters_.audioChunkBytes + 16)));
        pipelineOrder_ = false;
        break;
      case MovieStep::AppendFrame: {
        const uint32_t length = input_.Take(2) % 4096 + 1;
        if (!inChunk_ || framesInChunk_ >= parameters_.framesPerChunk) pipelineOrder_ = false;
        AppendFrame(length);
        ++framesInChunk_;
        break;
      }
      case MovieStep::AppendFrameWithHole:
        encoder_.WriteLongNext(uint64_t{input_.Take(4)} * 2);
        writer_.AppendFrame(tallowick::FrameImage{}, 75);
        pipelineOrder_ = false;
        break;
      case MovieStep::AppendFailingFrame:
        encoder_.FailNext(input_.Take(1));
        writer_.AppendFrame(tallowick::FrameImage{}, 75);
        pipelineOrder_ = false;
        break;
      case MovieStep::RepeatLastFrame:
        if (!inChunk_ || framesInChunk_ >= parameters_.framesPerChunk) pipelineOrder_ = false;
        if (writer_.RepeatLastFrame()) {
          ++framesInChunk_;
        } else if (!writer_.WriteFailed()) {
          AppendFrame(1);
          ++framesInChunk_;
        }
        break;
      case MovieStep::EndChunk:
        if (!inChunk_ || framesInChunk_ != parameters_.framesPerChunk) pipelineOrder_ = false;
        writer_.EndChunk();
        inChunk_ = false;
        break;
      case MovieStep::WholeChunks:
      case MovieStep::Count: {
        const uint32_t chunks = input_.Take(2) + 1;
        const uint32_t length = input_.Take(1) + 1;
        if (inChunk_) pipelineOrder_ = false;
        for (uint32_t i = 0; i < chunks && !inChunk_ && WithinBudget(); ++i) {
          if (!StartChunkWithRoom()) break;
          CompleteChunk(length);
        }
        break;
      }
    }
  }

  void Check(const MemoryFile& movie) {
    if (writer_.WriteFailed()) {
      if (pipelineOrder_) Finding("a movie written in the pipeline's order failed");
      return;
    }
    const uint64_t length = movie.Size();
    if (length > tallowick::largestMovieLength) {
      Finding("a finished movie of " + std::to_string(length) + " bytes");
    }
    const uint32_t moovAt = Load32At(movie, 0);
    if (moovAt < 8 || uint64_t{moovAt} + Load32At(movie, moovAt) != length) {
      Finding("the media data and the header do not fill the movie");
    }
    if (length > largestReadMovie) return;
    const std::vector<uint8_t> bytes = movie.Contents(largestReadMovie);
    const tallowick::testing::MovieFacts facts = tallowick::testing::ReadMovieFacts(bytes);
    if (!facts.error.empty()) Finding("a finished movie is malformed: " + facts.error);
    if (facts.video.sampleSizeCount != writer_.frameCount() ||
        facts.video.chunkOffsets.size() != writer_.chunkCount() ||
        facts.sound.chunkOffsets.size() != writer_.chunkCount()) {
      Finding("the movie's tables do not count the frames and chunks written");
    }
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < writer_.frameCount(); ++i) {
      sizes.push_back(writer_.sampleSizeTable().Entry(i));
    }
    if (facts.video.sampleSizes != sizes) Finding("the frames' sizes are not the ones written");
    if (!pipelineOrder_) return;
    const std::string problem = tallowick::fuzzing::WholeMovieProblem(bytes, parameters_, false);
    if (!problem.empty()) {
      Finding("a movie written in the pipeline's order is not whole: " + problem);
    }
    for (uint32_t chunk = 0; chunk < writer_.chunkCount(); ++chunk) {
      const tallowick::ByteBuffer sound =
          tallowick::testing::ChunkSound(parameters_.audioChunkBytes, chunk);
      if (std::memcmp(&bytes[facts.sound.chunkOffsets[chunk]], sound.data(), sound.size()) != 0) {
        Finding("the sound of chunk " + std::to_string(chunk) + " is not the one written");
      }
    }
  }

  tallowick::fuzzing::MovieScriptReader input_;
  int32_t fps_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  tallowick::ChunkParameters parameters_{};
  tallowick::OutputFile file_;
  ScriptedEncoder encoder_;
  tallowick::MovieWriter writer_;
  // Whether every call so far came in the order the frame pipeline makes
  // them: each chunk opened after room was found, its frames, its end.
  bool pipelineOrder_ = true;
  bool inChunk_ = false;
  uint32_t framesInChunk_ = 0;
};

MemoryFile* movie = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (movie == nullptr) movie = new MemoryFile("movie");
  Script(data, size).Run(*movie);
  return 0;
}
