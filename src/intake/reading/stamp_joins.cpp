#include "intake/reading/stamp_joins.h"

#include <algorithm>
#include <limits>

#include "common/frame_slot.h"
#include "common/stamp_jump.h"

namespace tallowick {

namespace {

constexpr AVRational kHundredNanoseconds = {1, 10000000};

// Times are held within this (about 3,600 years), so that a stamp, an
// offset and a duration added together never go beyond 64 bits.
constexpr int64_t kFarthest = int64_t{1} << 60;

int64_t Held(WideTime time) {
  return static_cast<int64_t>(std::clamp<WideTime>(time, -kFarthest, kFarthest));
}

// `value` in `timeBase` as 100-ns units, held; what does not fit in 64
// bits comes back from FFmpeg as INT64_MIN.
int64_t InUnits(int64_t value, AVRational timeBase) {
  const int64_t units = av_rescale_q(value, timeBase, kHundredNanoseconds);
  if (units == INT64_MIN) return value < 0 ? -kFarthest : kFarthest;
  return Held(units);
}

// `stamp` moved by `change` in its time base, never onto the value that
// means no stamp.
int64_t Moved(int64_t stamp, int64_t change) {
  const WideTime moved = WideTime{stamp} + change;
  return static_cast<int64_t>(
      std::clamp<WideTime>(moved, INT64_MIN + 1, std::numeric_limits<int64_t>::max()));
}

}  // namespace

bool StampJoins::MayRestart(const AVInputFormat* format) {
  return format != nullptr && (format->flags & AVFMT_TS_DISCONT) != 0;
}

void StampJoins::Move(AVPacket& packet, AVRational timeBase, int64_t change) {
  if (change == 0) return;
  const int64_t inBase = av_rescale_q(change, kHundredNanoseconds, timeBase);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts = Moved(packet.dts, inBase);
  if (packet.pts != AV_NOPTS_VALUE) packet.pts = Moved(packet.pts, inBase);
}

void StampJoins::Shift(AVPacket& packet, AVRational timeBase) const {
  Move(packet, timeBase, offset_);
}

bool StampJoins::Jumped(const Course& course, int64_t stamp) const {
  if (course.started) return JumpsAway(stamp, course.due);
  return anyRead_ && JumpsAway(stamp, lastRead_);
}

int64_t StampJoins::Due(const Course& course) const {
  return course.started ? course.due : lastRead_;
}

void StampJoins::Follow(Course& course, int64_t stamp, int64_t duration) {
  if (course.started && stamp > course.last) course.step = stamp - course.last;
  course.due = Held(WideTime{stamp} + (duration > 0 ? duration : course.step));
  course.last = stamp;
  course.started = true;
}

void StampJoins::Join(AVPacket& packet, AVRational timeBase) {
  Shift(packet, timeBase);
  if ((packet.dts == AV_NOPTS_VALUE && packet.pts == AV_NOPTS_VALUE) || packet.stream_index < 0 ||
      timeBase.num <= 0 || timeBase.den <= 0)
    return;
  if (courses_.size() <= static_cast<size_t>(packet.stream_index))
    courses_.resize(static_cast<size_t>(packet.stream_index) + 1);
  StreamCourse& course = courses_[static_cast<size_t>(packet.stream_index)];
  // The decoding stamps run on from packet to packet, so a jump of theirs
  // is closed up by them. Where the file gives no decoding stamp, the
  // demuxer works one out from the stamps before, which at a jump jumps a
  // packet late (or, for a stream's first packet, may be no stamp of the
  // file's at all): there the jump of the presentation stamp is closed up.
  const bool decodingJumped =
      packet.dts != AV_NOPTS_VALUE && Jumped(course.decoding, InUnits(packet.dts, timeBase));
  const bool presentationJumped = !decodingJumped && packet.pts != AV_NOPTS_VALUE &&
                                  Jumped(course.presentation, InUnits(packet.pts, timeBase));
  if (decodingJumped || presentationJumped) {
    // Closed up: this packet where its stream was due, and every one after
    // it moved as much.
    const int64_t change =
        decodingJumped ? Held(WideTime{Due(course.decoding)} - InUnits(packet.dts, timeBase))
                       : Held(WideTime{Due(course.presentation)} - InUnits(packet.pts, timeBase));
    offset_ = Held(WideTime{offset_} + change);
    Move(packet, timeBase, change);
  }
  // The other stamp of the packet, where the join leaves it a jump away
  // from the one in line, did not jump with it: it is none.
  if (packet.dts != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE &&
      JumpsAway(InUnits(packet.dts, timeBase), InUnits(packet.pts, timeBase))) {
    (presentationJumped ? packet.dts : packet.pts) = AV_NOPTS_VALUE;
  }
  const int64_t duration = packet.duration > 0 ? InUnits(packet.duration, timeBase) : 0;
  if (packet.pts != AV_NOPTS_VALUE)
    Follow(course.presentation, InUnits(packet.pts, timeBase), duration);
  if (packet.dts != AV_NOPTS_VALUE)
    Follow(course.decoding, InUnits(packet.dts, timeBase), duration);
  anyRead_ = true;
  lastRead_ = InUnits(packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts, timeBase);
}

}  // namespace tallowick
