/*
 * Turns the failure kind and error code of a status into a short phrase for the user. The kind
 * chooses the phrase, and for an input that could not be opened the system error refines it.
 * FFmpeg's own text is added only where no plainer wording fits.
 */
#include "intake/open_failure_text.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

namespace tallowick {
namespace {

// FFmpeg's text for `error`, which covers the system's error numbers too.
std::string FfmpegErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // A negative result means FFmpeg has no description for the code, so its number is shown
  // instead.
  if (av_strerror(error, text, sizeof text) < 0) return "error " + std::to_string(error);
  return text;
}

}  // namespace

std::string DescribeOpenFailure(const Status& status) {
  const int openError = status.error;
  switch (status.failure) {
    case Failure::inputNotOpened:
      // FFmpeg passes system errors on negated, so -ENOENT becomes ENOENT here and matches its
      // case; FFmpeg's own codes match none and reach the default.
      switch (AVUNERROR(openError)) {
        case ENOENT:
          return "no such file";
        case EISDIR:
          return "is a folder, not a video file";
        case EACCES:
        case EPERM:
          return "permission denied";
        case EINVAL:
          // The only other kind the intake refuses to open.
          return "is not a regular file";
        case ENOTDIR:
          return "no such file (a part of its path is not a folder)";
        default:
          return "cannot be opened (" + FfmpegErrorText(openError) + ")";
      }
    case Failure::inputNotMedia:
      return "is not a video that FFmpeg can read (" + FfmpegErrorText(openError) + ")";
    case Failure::noPictureStream:
      return "has no picture stream that can be decoded";
    case Failure::graphNotReady:
      return "the decoding could not be set up";
    default:
      break;
  }
  return "cannot be opened";
}

}  // namespace tallowick
