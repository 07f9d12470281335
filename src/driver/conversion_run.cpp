#include "driver/conversion_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/chunk_parameters.h"
#include "common/pictures/bitmap_types.h"
#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"
#include "driver/console/console_texts.h"
#include "driver/console/failure_reasons.h"
#include "driver/console/progress_line.h"
#include "driver/console/stretch_hint.h"
#include "jpeg/encoding/thumbnail_writer.h"

namespace tallowick {

namespace {

// Said after the reason a thumbnail is not written: the run goes on.
constexpr char withoutThumbnail[] = "; the movie goes without its thumbnail";

InterleaverSettings PipelineSettings(const ConversionSettings& settings) {
  InterleaverSettings pipeline;
  pipeline.width = settings.width;
  pipeline.height = settings.height;
  pipeline.fps = settings.fps;
  pipeline.quality = settings.quality;
  pipeline.thumbnailTime = settings.thumbnailTime;
  return pipeline;
}

// The date the outputs carry: when the input was recorded (microseconds
// since 1970, as the decoding graph found it), else the input file's own
// modification time; none when neither is known.
std::optional<timespec> OutputsDate(const std::optional<int64_t>& recordingTime,
                                    const std::string& inputPath) {
  if (recordingTime) {
    constexpr int64_t perSecond = 1000000;
    int64_t seconds = *recordingTime / perSecond;
    int64_t micro = *recordingTime % perSecond;
    if (micro < 0) {
      micro += perSecond;
      --seconds;
    }
    return timespec{static_cast<time_t>(seconds), static_cast<long>(micro * 1000)};
  }
  struct stat status {};
  if (stat(inputPath.c_str(), &status) != 0) return std::nullopt;
  return status.st_mtim;
}

}  // namespace

ConversionRun::ConversionRun(const JpegLibrary& library, const ConversionSettings& settings,
                             RunOutputs& outputs, StatusLine* statusLine)
    : library_(library),
      settings_(settings),
      outputs_(outputs),
      statusLine_(statusLine),
      interleaver_(PipelineSettings(settings_), audioRing_, frameScaler_, movieWriter_,
                   [this](const FrameImage& image) { return WriteThumbnailOf(image); }) {
  interleaver_.ReportEventsTo(report_);
}

ConversionRun::~ConversionRun() {
  // The decoding threads stop before anything they use goes.
  decodeGraph_.Teardown();
}

ThumbnailOutcome ConversionRun::WriteThumbnailOf(const FrameImage& image) {
  // A thumbnail that is not written says why (unless it was left out, and
  // said so, before the run).
  Status created;
  OutputFile* file = outputs_.CreateThumbnail(&created);
  if (file == nullptr) {
    if (!created.ok()) TellThumbnailLeftOut(created);
    return ThumbnailOutcome::leftOut;
  }
  const Status written = WriteThumbnail(*file, image.description, sizeof(CanvasHeaderBlock),
                                        image.pixels, settings_.quality, library_);
  if (written.ok()) return ThumbnailOutcome::saved;
  // The JPEG library failed on the way (a full disk while it wrote, or an
  // error of its own): the run fails with it, as with any failed write of
  // the movie.
  if (written.failure == Failure::outputNotEncoded) {
    thumbnailFailure_ = written;
    return ThumbnailOutcome::failed;
  }
  TellThumbnailLeftOut(written);
  outputs_.DiscardThumbnail();
  return ThumbnailOutcome::leftOut;
}

void ConversionRun::TellThumbnailLeftOut(const Status& status) {
  const FailureReport report = ReportOf(status, settings_);
  PrintFailureReason(report.path, report.cause + withoutThumbnail);
}

int ConversionRun::Fail(const Status& status) {
  // The decoding threads are stopped and joined first: nothing of the run
  // is under way while it says why it failed.
  decodeGraph_.Teardown();
  outputs_.Discard();
  const FailureReport report = ReportOf(status, settings_);
  std::fputs(report.message, stdout);
  std::fflush(stdout);
  PrintFailureReason(report.path, report.cause);
  return outputs_.End(exitFailed);
}

int ConversionRun::Convert() {
  ClearResourceShortage();
  int status = exitFailed;
  if (RunNotingShortage([this, &status] { status = ConvertSteps(); })) return status;
  return Fail(NotedShortage());
}

int ConversionRun::ConvertSteps() {
  // Neither output may ever replace the input itself.
  const bool inputIdentified = IdentifyFile(settings_.inputPath, inputIdentity_);
  outputs_.SetPaths(settings_.moviePath, settings_.thumbnailPath,
                    inputIdentified ? &inputIdentity_ : nullptr,
                    settings_.cardFolder.empty() ? ExistingFiles::Replaced : ExistingFiles::Kept);
  // Names that cannot take the outputs are refused before any work.
  const RunOutputs::NameCheck names = outputs_.CheckFinalNames();
  switch (names.verdict) {
    case RunOutputs::NameCheck::Verdict::Fine:
      break;
    case RunOutputs::NameCheck::Verdict::Refused:
      return Fail(names.status);
    case RunOutputs::NameCheck::Verdict::ThumbnailLeftOut:
      TellThumbnailLeftOut(names.status);
      break;
  }

  // The movie's own compressor, which the JPEG library may have failed to
  // create (its message printed).
  if (frameEncoder_.failed()) return Fail(Status{Failure::outputNotEncoded, FailedFile::movie});

  decodeGraph_.AttachSinks(interleaver_, interleaver_, soundBlockBytes);
  if (const Status created = decodeGraph_.Create(); !created.ok()) return Fail(created);
  decodeGraph_.pictureCanvas =
      PictureCanvas{settings_.width, settings_.height, settings_.adjustSize};
  if (const Status opened = decodeGraph_.Open(settings_.inputPath, MEDIASUBTYPE_RGB24);
      !opened.ok()) {
    return Fail(opened);
  }

  if (const auto date = OutputsDate(decodeGraph_.recordingTime, settings_.inputPath)) {
    outputs_.SetModificationTime(*date);
  }
  if (const Status created = outputs_.CreateMovie(); !created.ok()) return Fail(created);
  OutputFile& movieFile = outputs_.movieFile();

  const ChunkParameters chunkParameters = ChunkParametersFor(settings_.fps);
  movieWriter_.BeginMovie(movieFile, chunkParameters, frameEncoder_);
  if (movieWriter_.WriteFailed()) return Fail(movieWriter_.status());
  audioRing_.Make(chunkParameters.audioChunkBytes);
  if (!frameScaler_.CreateCanvas(settings_.width, settings_.height, settings_.smoothing,
                                 settings_.adjustSize, settings_.keepShape,
                                 decodeGraph_.pixelAspect)) {
    return Fail(Status{Failure::noCanvas, FailedFile::movie});
  }

  const size_t imageBytes =
      static_cast<size_t>(settings_.width) * static_cast<size_t>(settings_.height) * 3;
  const unsigned encodingThreads = FrameEncodingThreads(imageBytes);
  interleaver_.EncodeAhead(encoderMaker_, encodingThreads,
                           FramesEncodedAhead(encodingThreads, imageBytes));
  interleaver_.BoundTimeStamps(decodeGraph_.declaredPictureLength,
                               decodeGraph_.declaredSoundLength);
  // Pictures that can make no frame need not be decoded.
  decodeGraph_.LeaveOutUnshownPictures(interleaver_.frameRule());
  if (settings_.adjustSize && !settings_.keepShape) {
    const std::string hint =
        StretchHint(decodeGraph_.shownWidth, decodeGraph_.shownHeight, decodeGraph_.pixelAspect,
                    settings_.width, settings_.height);
    if (!hint.empty())
      std::fprintf(stderr, "tallowick: %s: %s\n", settings_.inputPath.c_str(), hint.c_str());
  }
  std::fputs(texts::proceeding, stdout);
  if (statusLine_ != nullptr) {
    ProgressLine progress(*statusLine_, decodeGraph_.mediaLength, settings_.fps,
                          [this] { return movieWriter_.framesWritten(); });
    decodeGraph_.RunToCompletion();
  } else {
    decodeGraph_.RunToCompletion();
  }
  if (movieWriter_.WriteFailed()) return Fail(movieWriter_.status());
  if (!thumbnailFailure_.ok()) return Fail(thumbnailFailure_);
  if (const Status shortage = NotedShortage(); !shortage.ok()) return Fail(shortage);
  // A movie without a frame is no movie.
  if (movieWriter_.frameCount() == 0) return Fail(Status{Failure::noPicturesDecoded});

  interleaver_.FinishMovie();
  if (movieWriter_.WriteFailed()) return Fail(movieWriter_.status());
  if (!thumbnailFailure_.ok()) return Fail(thumbnailFailure_);

  decodeGraph_.Teardown();
  frameScaler_.DestroyCanvas();
  if (const Status committed = outputs_.Commit(); !committed.ok()) return Fail(committed);
  if (const Status thumbnail = outputs_.thumbnailCommitStatus(); !thumbnail.ok()) {
    TellThumbnailLeftOut(thumbnail);
  }
  std::fputs(texts::done, stdout);
  std::fputs(texts::exiting, stdout);
  return outputs_.End(exitConverted);
}

}  // namespace tallowick
