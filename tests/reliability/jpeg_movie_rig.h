// The frame pipeline over a real movie writer and the system's JPEG library,
// as a run wires them, in a temporary folder: pictures with any start times
// go in from one thread and sound from another, and the finished movie is
// read back by FFmpeg.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/files/output_file.h"
#include "common/pictures/bitmap_types.h"
#include "driver/compressor_frame_encoder.h"
#include "driver/console/console_report.h"
#include "jpeg/jpeg_library.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/interleaver.h"
#include "scaler/frame_scaler.h"
#include "support/temporary_folder.h"

namespace tallowick::testing {

// Picture `index` of a run is all one grey, told apart from the others and
// from black after JPEG coding.
uint8_t PictureGrey(int index);
// The picture index of a decoded grey; `blackFrame` for a black frame.
inline constexpr int blackFrame = -1;
int PictureOfGrey(int grey);

// Byte i of the test sound.
uint8_t SoundByte(uint32_t i);

// `count` output frames in a row made from picture `picture`.
using FrameRun = std::pair<int, uint32_t>;

class JpegMovieRig {
 public:
  // A canvas of `size` x `size` at `fps`; pictures of the same size pass
  // through unscaled.
  JpegMovieRig(int32_t fps, int32_t size = 16);
  ~JpegMovieRig();

  bool ready() const { return ready_; }

  // Pushes picture i with start time `startTimes[i]` from one thread and
  // `soundBytes` bytes of sound in blocks of 1000 from another, each stream
  // then ended. Aborts the test program when that takes longer than `limit`.
  void Run(const std::vector<int64_t>& startTimes, uint32_t soundBytes, std::chrono::seconds limit);
  // What a run does after decoding (`Interleaver::FinishMovie`), then the
  // movie closed.
  void Finish();

  // Which picture every frame of the finished movie shows, read back with
  // ffprobe and ffmpeg, as runs of frames from the same picture; empty with
  // `problem` set when the movie cannot be read.
  std::vector<FrameRun> FramesByPicture(std::string& problem) const;
  // The movie's whole sound track, read back with ffmpeg.
  std::vector<uint8_t> Sound() const;

  // No thumbnail, smoothing and size adjustment on.
  const InterleaverSettings settings;
  MovieWriter writer;
  std::string moviePath;

 private:
  TemporaryFolder folder_;
  bool ready_ = false;
  AudioRing ring_;
  FrameScaler scaler_;
  OutputFile file_;
  JpegLibrary library_;
  // Made once the library is loaded.
  std::optional<OwnCompressorEncoder> encoder_;
  CompressorFrameEncoderMaker encoderMaker_{library_};
  ConsoleReport report_;
  Interleaver interleaver_;
};

}  // namespace tallowick::testing
