// What a step of a conversion came to: done, or what failed, the file it
// concerns and the system's error where it gave one. Made where the step
// fails and returned up to the run, which prints the one failure message
// and the reason for it (driver/console/failure_reasons).
#pragma once

namespace tallowick {

enum class Failure {
  none,
  // What the run could not get from the system, on any of its threads.
  noMemory,
  noThread,
  unexpected,  // the system failed in another way
  // The input.
  decodingNotReady,  // the decoding graph could not be made
  inputNotOpened,    // not opened as a regular file; `error` is FFmpeg's (AVERROR)
  inputNotMedia,     // no media that FFmpeg knows in it; `error` is FFmpeg's
  noPictureStream,   // no picture stream that can be decoded
  graphNotReady,     // the decoding graph refused a step of its own
  noPicturesDecoded,
  // An output's final name, which cannot take it.
  outputIsInput,
  outputIsFolder,
  outputNotRegular,    // a device, a pipe or a socket
  outputNameTooLong,   // longer than its folder takes
  outputNotReachable,  // cannot be looked at; `error` is the system's (errno)
  outputTaken,         // taken by another file meanwhile, where files are kept
  outputNotReplaced,   // refused as it was put in place, for no reason found after
  outputIsMovie,       // the thumbnail's name is the movie's
  // An output itself; `error` is the system's (errno), 0 where it gave none.
  outputNotCreated,
  outputNotWritten,
  outputNotEncoded,  // the JPEG library raised an error while it wrote it
  noCanvas,          // the picture buffer of the output size could not be made
};

// The file a failure concerns.
enum class FailedFile { input, movie, thumbnail };

struct Status {
  Failure failure = Failure::none;
  FailedFile file = FailedFile::input;
  int error = 0;

  bool ok() const { return failure == Failure::none; }
};

}  // namespace tallowick
