#include "intake/reading/probed_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
}

#include "intake/reading/content_light.h"
#include "intake/reading/demuxer_instance.h"
#include "intake/reading/field_coding.h"

namespace tallowick {

namespace {

constexpr AVRational kHundredNanoseconds = {1, 10000000};

// A time farther than this from the start (about 3,600 years) can only come
// from a damaged file. Times are held within it, so that a start time, a
// picture's time and a duration added to it never go beyond 64 bits.
constexpr int64_t kFarthestTime = int64_t{1} << 60;

// `timestamp` in `timeBase` as 100-ns units, held within kFarthestTime.
int64_t BoundedTime(int64_t timestamp, AVRational timeBase) {
  int64_t time = av_rescale_q(timestamp, timeBase, kHundredNanoseconds);
  // What does not fit in 64 bits comes back as INT64_MIN.
  if (time == INT64_MIN) return timestamp < 0 ? -kFarthestTime : kFarthestTime;
  return std::clamp(time, -kFarthestTime, kFarthestTime);
}

// The turn as the ffmpeg tool and players apply it: the display matrix's
// rotation, counter-clockwise as stored, taken clockwise and kept only when
// it is a quarter turn.
int ClockwiseRotation(const AVStream& stream) {
  const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)));
  if (std::isnan(theta)) return 0;
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  for (int quarter : {90, 180, 270}) {
    if (std::fabs(theta - quarter) < 1.0) return quarter;
  }
  return 0;
}

int64_t FrameDuration(const AVStream& stream) {
  for (AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0) return av_rescale(10000000, rate.den, rate.num);
  }
  return 0;
}

// The date of a "creation_time" tag in `metadata`, in microseconds since
// 1970 UTC; none when there is no such tag or it is no date.
std::optional<int64_t> CreationTimeTag(const AVDictionary* metadata) {
  const AVDictionaryEntry* tag = av_dict_get(metadata, "creation_time", nullptr, 0);
  int64_t time = 0;
  if (tag == nullptr || av_parse_time(&time, tag->value, 0) < 0) return std::nullopt;
  return time;
}

// The facts of a stream coded as fields whose first field is of `order`,
// made those of the frames they are woven into.
void WeaveFields(AVFieldOrder order, StreamFacts* facts) {
  AVCodecParameters& parameters = *facts->parameters;
  if (parameters.height <= 0 || parameters.height > std::numeric_limits<int>::max() / 2) return;
  parameters.height *= 2;
  parameters.field_order = order;
  facts->frameDuration *= 2;
  facts->wovenFields = true;
}

// Makes `field` `unspecified` unless it holds a value below `count`, the
// number of values of its kind. Read as the integer it is stored as: a file
// may give any number (a Matroska file's colour element is copied as it
// stands), and an enumeration that holds a number beyond its values is no
// value of its kind at all.
template <typename Field>
void KeepWithinValues(Field& field, Field unspecified, int count) {
  static_assert(sizeof(Field) == sizeof(int));
  int value = 0;
  std::memcpy(&value, &field, sizeof value);
  if (value < 0 || value >= count) field = unspecified;
}

// The colour fields and the field order, each a value of its kind.
void KeepColoursWithinValues(AVCodecParameters& parameters) {
  KeepWithinValues(parameters.color_range, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_NB);
  KeepWithinValues(parameters.color_primaries, AVCOL_PRI_UNSPECIFIED, AVCOL_PRI_NB);
  KeepWithinValues(parameters.color_trc, AVCOL_TRC_UNSPECIFIED, AVCOL_TRC_NB);
  KeepWithinValues(parameters.color_space, AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_NB);
  KeepWithinValues(parameters.chroma_location, AVCHROMA_LOC_UNSPECIFIED, AVCHROMA_LOC_NB);
  KeepWithinValues(parameters.field_order, AV_FIELD_UNKNOWN, AV_FIELD_BT + 1);
}

}  // namespace

int ProbeFile(const std::string& path, std::shared_ptr<const ProbedFile>* probed) {
  if (probed == nullptr) return AVERROR(EINVAL);
  auto result = std::make_shared<ProbedFile>();
  int status = InputFile::Open(path, &result->file);
  if (status < 0) return status;
  std::unique_ptr<DemuxerInstance> demuxer;
  status = DemuxerInstance::Open(result->file, path, nullptr, true, &demuxer);
  if (status < 0) return status;
  const AVFormatContext& context = *demuxer->context();
  result->name = path;
  result->format = context.iformat;
  if (context.start_time != AV_NOPTS_VALUE) {
    result->startTime = BoundedTime(context.start_time, AV_TIME_BASE_Q);
  }
  if (context.duration != AV_NOPTS_VALUE && context.duration > 0) {
    result->duration = av_rescale_q(context.duration, AV_TIME_BASE_Q, kHundredNanoseconds);
  }
  // The lengths the file gives, not those FFmpeg works out from time
  // stamps or the bit rate: those say nothing of a damaged stamp.
  const bool lengthsGiven = context.duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  bool streamLengthGiven = false;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    streamLengthGiven |= context.streams[i]->duration != AV_NOPTS_VALUE;
  }
  // The whole file's length holds for a stream of no length of its own only
  // when no stream has one: otherwise it is theirs.
  const int64_t fileLength = lengthsGiven && !streamLengthGiven ? result->duration : 0;
  result->creationTime = CreationTimeTag(context.metadata);
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    const AVStream& stream = *context.streams[i];
    StreamFacts facts;
    facts.parameters.reset(avcodec_parameters_alloc());
    if (!facts.parameters) return AVERROR(ENOMEM);
    status = avcodec_parameters_copy(facts.parameters.get(), stream.codecpar);
    if (status < 0) return status;
    // The decoder is made from these, and its pictures take them over.
    KeepColoursWithinValues(*facts.parameters);
    facts.timeBase = stream.time_base;
    facts.attachedPicture = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    facts.markedDefault = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
    // A stream's own length runs from its own start.
    if (lengthsGiven && stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
      const int64_t start =
          stream.start_time != AV_NOPTS_VALUE
              ? std::max<int64_t>(FileTime(*result, stream.start_time, stream.time_base), 0)
              : 0;
      facts.declaredDuration = start + FileDuration(stream.duration, stream.time_base);
    } else {
      facts.declaredDuration = fileLength;
    }
    facts.rotation = ClockwiseRotation(stream);
    facts.frameDuration = FrameDuration(stream);
    facts.sampleAspect =
        av_guess_sample_aspect_ratio(demuxer->context(), context.streams[i], nullptr);
    facts.contentPeak = ContentPeakOfStream(stream);
    result->streams.push_back(std::move(facts));
  }
  // Read after the streams' parameters are taken: reading passes the
  // packets through the demuxer's parsers, which change them.
  const std::vector<AVFieldOrder> coded = OrdersOfCodedFields(*demuxer->context());
  for (size_t i = 0; i < coded.size() && i < result->streams.size(); ++i) {
    if (coded[i] != AV_FIELD_UNKNOWN) WeaveFields(coded[i], &result->streams[i]);
  }
  *probed = std::move(result);
  return 0;
}

int64_t FileDuration(int64_t duration, AVRational timeBase) {
  return duration > 0 ? std::max<int64_t>(BoundedTime(duration, timeBase), 0) : 0;
}

int64_t FileTime(const ProbedFile& file, int64_t timestamp, AVRational timeBase) {
  return std::clamp(BoundedTime(timestamp, timeBase) - file.startTime, -kFarthestTime,
                    kFarthestTime);
}

}  // namespace tallowick
