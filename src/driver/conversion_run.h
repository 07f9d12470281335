// One conversion of one input, on the main thread, from the JPEG compressor
// to the finished movie and thumbnail: the run acquires its resources in a
// fixed order, hands control to the decoding graph while the decoding
// threads feed the frame pipeline, then completes the thumbnail, the last
// chunk and the movie header, puts both outputs in place and releases
// everything. It prints the run's progress and failure messages, the
// interleaver's events among them.
#pragma once

#include "common/files/file_identity.h"
#include "common/status.h"
#include "driver/command_line/conversion_settings.h"
#include "driver/compressor_frame_encoder.h"
#include "driver/console/console_report.h"
#include "driver/console/status_line.h"
#include "driver/outputs/run_outputs.h"
#include "intake/decode_graph.h"
#include "jpeg/jpeg_library.h"
#include "movie/movie_writer.h"
#include "pipeline/audio_ring.h"
#include "pipeline/interleaver.h"
#include "scaler/frame_scaler.h"

namespace tallowick {

// Exit statuses of the converter.
inline constexpr int exitConverted = 0;  // complete conversions, usage without arguments, help
inline constexpr int exitFailed = 1;     // a failure message was printed
inline constexpr int exitBadArguments = 2;

class ConversionRun {
 public:
  // `library` is loaded and outlives the run; `outputs` takes the movie and
  // the thumbnail from their temporaries to their final names; the progress
  // of the decoding is shown on `statusLine` unless it is null.
  ConversionRun(const JpegLibrary& library, const ConversionSettings& settings, RunOutputs& outputs,
                StatusLine* statusLine = nullptr);
  // Releases whatever the run still holds, in the reverse order of the
  // members below, however the run ended.
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // Runs the conversion, once; gives the exit status. On a failure the
  // failure message is printed on standard output, the file it concerns and
  // the cause on standard error, and the run stops at once. A run in which
  // no picture could be decoded fails, as does one that lacked memory or a
  // thread on any of its threads: neither leaves a movie.
  int Convert();

 private:
  // The steps of `Convert`; they may throw what the standard library
  // throws when memory or a thread cannot be had.
  int ConvertSteps();
  // Tears the decoding graph down (its threads stopped and joined), removes
  // the outputs' temporaries, prints the failure message of `status` (one of
  // console_texts.h; `status` is not ok) and then "tallowick: PATH: CAUSE"
  // on standard error for the file it concerns, and gives the failure
  // status.
  int Fail(const Status& status);
  // The thumbnail of `image`, into its temporary: saved when it was written
  // whole, failed when the JPEG library failed on the way (kept in
  // `thumbnailFailure_`), left out otherwise. The interleaver calls it once
  // at most, on the picture thread or the main thread.
  ThumbnailOutcome WriteThumbnailOf(const FrameImage& image);
  // Prints the file and cause of `status` on standard error, followed by
  // the words that say the movie goes on without its thumbnail.
  void TellThumbnailLeftOut(const Status& status);

  const JpegLibrary& library_;
  // Read-only: the interleaver takes its own copy of what it needs.
  const ConversionSettings settings_;
  RunOutputs& outputs_;
  StatusLine* const statusLine_;
  FileIdentity inputIdentity_;
  // Why the thumbnail failed the run; ok while it has not. Written where
  // the thumbnail is (the picture thread, or the main thread for the black
  // one), read on the main thread once decoding is over.
  Status thumbnailFailure_;

  // The objects that own the run's resources, constructed empty in this
  // order and released in the reverse order.
  DecodeGraph decodeGraph_;
  MovieWriter movieWriter_;  // the sample tables and the pad bytes
  AudioRing audioRing_;      // the ring, its write buffer and its lock

  // The movie's own encoder, with the run's frame compressor.
  OwnCompressorEncoder frameEncoder_{library_};
  // The encoders of the encoding threads, each with a compressor of its own.
  CompressorFrameEncoderMaker encoderMaker_{library_};
  FrameScaler frameScaler_;
  ConsoleReport report_{settings_.inputPath};  // the interleaver's events, printed
  Interleaver interleaver_;
};

}  // namespace tallowick
