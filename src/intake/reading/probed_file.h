// What probing the input file found out: its format, its start and length,
// when it was recorded, and the facts of each of its streams, in stream
// order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/input_file.h"

namespace tallowick {

struct StreamFacts {
  // As probed; for a stream coded as fields (`wovenFields`), those of the
  // frames its fields are woven into.
  CodecParametersOwner parameters;
  AVRational timeBase{0, 1};
  // A still stored with the file (cover art), not a picture stream.
  bool attachedPicture = false;
  // Clockwise turn that the display matrix asks for: 0, 90, 180 or 270.
  int rotation = 0;
  // 100-ns units; 0 when the frame rate is not known.
  int64_t frameDuration = 0;
  // The stream is coded as fields (field_coding.h), which are woven in
  // pairs into frames of the whole height (field_weaver.h): `parameters`
  // give the frames' size (twice the fields' rows) and the order of their
  // fields, and `frameDuration` is theirs (twice a field's).
  bool wovenFields = false;
  // The shape of a stored picture's pixels, from the container or else the
  // stream itself; 0/1 when neither says.
  AVRational sampleAspect{0, 1};
  // The file marks the stream as a default one of its kind.
  bool markedDefault = false;
  // 100-ns units from the start of the file: where the stream ends by its
  // length as the file's header gives it (from the stream's own start), or
  // else the whole file's length as its header gives it; 0 when the header
  // gives neither (lengths worked out from time stamps or the bit rate are
  // none: they say nothing of a damaged stamp).
  int64_t declaredDuration = 0;
  // The brightest light of HDR content in cd/m2 as the container says it;
  // 0 when it does not.
  uint32_t contentPeak = 0;
};

struct ProbedFile {
  std::shared_ptr<const InputFile> file;
  std::string name;
  const AVInputFormat* format = nullptr;
  // 100-ns units. Subtracted from every time stamp, so that the file starts
  // at 0.
  int64_t startTime = 0;
  // 100-ns units; 0 when not known.
  int64_t duration = 0;

  // When it was recorded, as the file's creation time tag says, in
  // microseconds since 1970 UTC; none when it has no such tag or the tag is
  // no date.
  std::optional<int64_t> creationTime;
  std::vector<StreamFacts> streams;
};

// Opens and probes the file at `path`: 0, or the error code of the open
// (InputFile::Open) or of FFmpeg's probe (no media that FFmpeg knows).
int ProbeFile(const std::string& path, std::shared_ptr<const ProbedFile>* probed);

// `timestamp` in `timeBase` as 100-ns units from the start of `file`. A time
// stamp of a damaged file that lies thousands of years away is held there, so
// that sums with the result stay within 64 bits.
int64_t FileTime(const ProbedFile& file, int64_t timestamp, AVRational timeBase);
// `duration` in `timeBase` as 100-ns units, held likewise; 0 for none.
int64_t FileDuration(int64_t duration, AVRational timeBase);

}  // namespace tallowick
