/*
 * Turns the status of a failed conversion into what the user reads: a fixed message, the path of
 * the file concerned and the cause in plain words. The three are chosen separately, the message
 * and the cause from the failure's kind and the path from the status's file. Several kinds share
 * one message, so the cause is what tells them apart. Building the report prints nothing; the line
 * on standard error is written by a function of its own, which takes just the path and the cause.
 */
#include "driver/console/failure_reasons.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/files/replaceable_output.h"
#include "driver/console/console_texts.h"
#include "intake/open_failure_text.h"

namespace tallowick {

namespace {

// Why the last part of `path` can be no name in its folder: it has more
// bytes than the folder's file system takes.
std::string NameTooLongCause(const std::string& path) {
  // Counts the bytes after the last slash: "out/a.MOV" has 9 - 4 = 5. Without a slash, rfind gives
  // npos, and adding 1 wraps to 0, so the whole path is counted.
  const size_t bytes = path.size() - (path.rfind('/') + 1);
  return "is a name of " + std::to_string(bytes) + " bytes, more than its folder takes (" +
         std::to_string(LongestNameIn(path)) + "): give /o: a shorter name";
}

// Why an output could not be created in its folder, from the system's error
// number.
std::string CreationFailureCause(int error) {
  // 0 means that no system error came with the failure, so no reason is added. The two folder
  // cases get words of their own because the user can mend them by changing the path.
  switch (error) {
    case 0:
      return "cannot be created";
    case ENOENT:
      return "cannot be created: its folder does not exist";
    case ENOTDIR:
      return "cannot be created: a part of its folder's path is not a folder";
    default:
      // The text of strerror may be overwritten by a later call, so it is copied into the string
      // here.
      return std::string("cannot be created (") + std::strerror(error) + ")";
  }
}

// Why an output could not be written, from the system's error number; 0 for
// a failure that the system did not report.
std::string WriteFailureCause(int error) {
  if (error == 0) return "cannot be written";
  return std::string("cannot be written (") + std::strerror(error) + ")";
}

// The message comes from the fixed table and ends with its own line break, unlike the causes. With
// no default in the switch, a compiler that warns of unhandled enumerators points here when
// `Failure` gains a new one.
const char* MessageOf(Failure failure) {
  switch (failure) {
    case Failure::none:
    case Failure::noMemory:
    case Failure::noThread:
    case Failure::unexpected:
    case Failure::decodingNotReady:
      break;
    case Failure::inputNotOpened:
    case Failure::inputNotMedia:
    case Failure::noPictureStream:
    case Failure::graphNotReady:
    case Failure::noPicturesDecoded:
      return texts::openFailed;
    case Failure::outputIsInput:
    case Failure::outputIsFolder:
    case Failure::outputNotRegular:
    case Failure::outputNameTooLong:
    case Failure::outputNotReachable:
    case Failure::outputTaken:
    case Failure::outputNotReplaced:
    case Failure::outputIsMovie:
    case Failure::outputNotCreated:
      return texts::createFailed;
    case Failure::outputNotWritten:
    case Failure::outputNotEncoded:
      return texts::writeFailed;
    case Failure::noCanvas:
      return texts::bufferBitmapFailed;
  }
  return texts::unexpectedError;
}

// The reference points into `settings`, which must live as long as it is used. A file that is
// neither the movie nor the thumbnail falls back to the input's path.
const std::string& PathOf(FailedFile file, const ConversionSettings& settings) {
  switch (file) {
    case FailedFile::input:
      break;
    case FailedFile::movie:
      return settings.moviePath;
    case FailedFile::thumbnail:
      return settings.thumbnailPath;
  }
  return settings.inputPath;
}

// `path` serves the too long name alone, and `settings` the canvas size alone. The system's error
// number in `status` matters for outputs that could not be reached, created or written.
std::string CauseOf(const Status& status, const std::string& path,
                    const ConversionSettings& settings) {
  switch (status.failure) {
    case Failure::none:
    case Failure::unexpected:
      break;
    case Failure::noMemory:
      return ShortageCause(ResourceShortage::memory);
    case Failure::noThread:
      return ShortageCause(ResourceShortage::thread);
    case Failure::decodingNotReady:
      return "the decoding could not be set up";
    case Failure::inputNotOpened:
    case Failure::inputNotMedia:
    case Failure::noPictureStream:
    case Failure::graphNotReady:
      return DescribeOpenFailure(status);
    // Shares the message of an input that failed to open, but has its own cause, since here the
    // trouble lies in the pictures.
    case Failure::noPicturesDecoded:
      return "none of its pictures could be decoded";
    case Failure::outputIsInput:
      return "is the input itself, which is never written over: to convert it, give /o: a "
             "folder or the camera's card (such as /o:converted/)";
    case Failure::outputIsFolder:
      return "is a folder";
    case Failure::outputNotRegular:
      return "is not a file: give /o: a file or a folder";
    case Failure::outputNameTooLong:
      return NameTooLongCause(path);
    case Failure::outputNotReachable:
      return std::string("cannot be looked at (") + std::strerror(status.error) + ")";
    case Failure::outputTaken:
      return "was taken by another file meanwhile, which is left as it is: convert the input "
             "again for the next name";
    case Failure::outputNotReplaced:
      return "cannot be replaced";
    case Failure::outputIsMovie:
      return "is the movie's own name";
    case Failure::outputNotCreated:
      return CreationFailureCause(status.error);
    case Failure::outputNotWritten:
    case Failure::outputNotEncoded:
      return WriteFailureCause(status.error);
    case Failure::noCanvas:
      return "no picture buffer of " + std::to_string(settings.width) + " x " +
             std::to_string(settings.height) + " could be made";
  }
  // Reached for `none` and `unexpected`, which have no more exact cause: the text is "the system
  // failed unexpectedly".
  return ShortageCause(ResourceShortage::other);
}

}  // namespace

// For a movie "out/a.MOV" that failed as `outputNotCreated` with ENOENT, the message is
// `createFailed`, the path "out/a.MOV" and the cause "cannot be created: its folder does not
// exist".
FailureReport ReportOf(const Status& status, const ConversionSettings& settings) {
  const std::string& path = PathOf(status.file, settings);
  return FailureReport{MessageOf(status.failure), path, CauseOf(status, path, settings)};
}

// Adds the program's name and the line break, so `cause` must come without either.
void PrintFailureReason(const std::string& path, const std::string& cause) {
  std::fprintf(stderr, "tallowick: %s: %s\n", path.c_str(), cause.c_str());
}

// Kept apart from the failure kinds so that a shortage known without a `Status` gets the same
// words as one reported through `CauseOf`.
std::string ShortageCause(ResourceShortage shortage) {
  switch (shortage) {
    case ResourceShortage::memory:
      return "not enough memory";
    case ResourceShortage::thread:
      return "could not start a thread";
    case ResourceShortage::none:
    case ResourceShortage::other:
      break;
  }
  return "the system failed unexpectedly";
}

}  // namespace tallowick
