#include "intake/platform/stamp_joins.h"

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

void StampJoins::Join(AVPacket& packet, AVRational timeBase) {
  Shift(packet, timeBase);
  const int64_t read = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  if (read == AV_NOPTS_VALUE || packet.stream_index < 0 || timeBase.num <= 0 || timeBase.den <= 0)
    return;
  if (courses_.size() <= static_cast<size_t>(packet.stream_index))
    courses_.resize(static_cast<size_t>(packet.stream_index) + 1);
  StreamCourse& course = courses_[static_cast<size_t>(packet.stream_index)];
  int64_t stamp = InUnits(read, timeBase);
  const bool dueKnown = course.started || anyRead_;
  const int64_t due = course.started ? course.due : lastRead_;
  if (dueKnown && JumpsAway(stamp, due)) {
    // Closed up: this packet where its stream was due, and every one after
    // it moved as much.
    const int64_t change = Held(WideTime{due} - stamp);
    offset_ = Held(WideTime{offset_} + change);
    Move(packet, timeBase, change);
    stamp = due;
  }
  if (course.started && stamp > course.last) course.step = stamp - course.last;
  const int64_t duration = packet.duration > 0 ? InUnits(packet.duration, timeBase) : course.step;
  course.started = true;
  course.last = stamp;
  course.due = Held(WideTime{stamp} + duration);
  anyRead_ = true;
  lastRead_ = stamp;
  // A presentation stamp that has jumped away from its packet's decoding
  // stamp (the demuxer works the decoding stamp of a picture out from the
  // presentation stamp before, so it jumps a packet later) is none: the
  // decoder times its picture by the decoding stamps instead.
  if (packet.dts != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE &&
      JumpsAway(InUnits(packet.pts, timeBase), InUnits(packet.dts, timeBase)))
    packet.pts = AV_NOPTS_VALUE;
}

}  // namespace tallowick
