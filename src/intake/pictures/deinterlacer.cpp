#include "intake/pictures/deinterlacer.h"

#include <limits>
#include <string>

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"

namespace tallowick {

namespace {

// bwdif's: one picture per field, at the time of its field; only the
// frames that say they are interlaced are drawn anew, the others handed on
// as they are.
constexpr char kFieldFilterOptions[] = "mode=send_field:parity=auto:deint=interlaced";

// `value` within 64 bits, never the "no time" value.
int64_t Saturated(__int128 value) {
  constexpr int64_t kLeast = std::numeric_limits<int64_t>::min() + 1;
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  if (value < kLeast) return kLeast;
  if (value > kMost) return kMost;
  return static_cast<int64_t>(value);
}

// Whether a stream's field order says its pictures are interlaced, and
// which field it shows first.
bool InterlacedOrder(AVFieldOrder order, bool* topFieldFirst) {
  switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
      *topFieldFirst = true;
      return true;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
      *topFieldFirst = false;
      return true;
    default:
      return false;
  }
}

// Decoded frames waiting for the deinterlacing thread.
constexpr size_t kWaitingFrames = 2;

}  // namespace

Deinterlacer::Deinterlacer(AVRational timeBase, int64_t frameDuration, AVFieldOrder fieldOrder,
                           PictureHandler onPicture, FieldNarrowing narrowing)
    : timeBase_(timeBase),
      frameDuration_(frameDuration > 0 ? frameDuration : 0),
      onPicture_(std::move(onPicture)),
      narrowing_(narrowing),
      frames_(kWaitingFrames),
      last_(av_frame_alloc()) {
  orderInterlaced_ = InterlacedOrder(fieldOrder, &orderTopFieldFirst_);
}

Deinterlacer::~Deinterlacer() {
  dropping_ = true;
  frames_.Close();
  if (thread_.joinable()) thread_.join();
}

bool Deinterlacer::Push(AVFrame& frame) {
  if (frame.interlaced_frame) {
    decoderMarksFrames_ = true;
  } else if (orderInterlaced_ && !decoderMarksFrames_) {
    // A decoder that has marked no frame says nothing of them: the
    // stream's field order does.
    frame.interlaced_frame = 1;
    frame.top_field_first = orderTopFieldFirst_ ? 1 : 0;
  }
  if (!thread_.joinable()) {
    if (!frame.interlaced_frame) return onPicture_(frame, TimingAsItIs(frame));
    thread_ = Thread(ThreadStack::Library, [this] {
      // What the standard library throws fails the run; the decoding
      // thread waits no longer to hand over frames.
      if (!RunNotingShortage([this] { FilterFrames(); })) {
        stopped_ = true;
        frames_.Close();
      }
    });
  }
  if (stopped_) return false;
  FrameOwner held(av_frame_alloc());
  // A frame that cannot be held is left out.
  if (!held) return true;
  av_frame_move_ref(held.get(), &frame);
  return frames_.Put(std::move(held)) && !stopped_;
}

bool Deinterlacer::Finish() {
  if (!thread_.joinable()) return !stopped_;
  finishing_ = true;
  frames_.Close();
  thread_.join();
  return !stopped_;
}

void Deinterlacer::FilterFrames() {
  bool goOn = true;
  while (FrameOwner frame = frames_.Take()) {
    if (dropping_) break;
    if (!FilterFrame(*frame)) {
      goOn = false;
      break;
    }
  }
  if (goOn && finishing_ && !dropping_ && filter_) goOn = FinishFilter();
  Close();
  if (!goOn) {
    stopped_ = true;
    // The calling thread waits no longer to hand over frames.
    frames_.Close();
  }
}

bool Deinterlacer::FilterFrame(AVFrame& frame) {
  if (filter_ && !Fits(frame)) {
    // Another format or size: the pictures of the frames before it first.
    if (!FinishFilter()) return false;
  }
  if (!filter_) {
    const bool refused = frame.width == refusedWidth_ && frame.height == refusedHeight_ &&
                         frame.format == refusedFormat_;
    if (!frame.interlaced_frame || refused) return onPicture_(frame, TimingAsItIs(frame));
    // The filter draws the first field of its first frame from that field
    // alone; a copy of the frame before it lets it compare the first frame
    // with a frame before, as with every later one.
    FrameOwner copy(av_frame_clone(&frame));
    if (!copy || !Open(frame)) {
      Refuse(frame);
      Close();
      return onPicture_(frame, TimingAsItIs(frame));
    }
    if (Send(*copy, true) == FieldFilter::Result::stopped) return false;
  }
  if (filter_) {
    switch (Send(frame, false)) {
      case FieldFilter::Result::done:
        return true;
      case FieldFilter::Result::stopped:
        return false;
      case FieldFilter::Result::failed:
        break;
    }
  }
  // The filter failed: the pictures of the frames it held are lost; this
  // one still goes on.
  Refuse(frame);
  return onPicture_(frame, TimingAsItIs(frame));
}

FieldFilter::Result Deinterlacer::Send(AVFrame& frame, bool copy) {
  SentFrame sent;
  sent.start = copy ? AV_NOPTS_VALUE : frame.best_effort_timestamp;
  sent.duration = frame.pkt_duration > 0 ? frame.pkt_duration : 0;
  sent.interlaced = frame.interlaced_frame != 0;
  sent.copy = copy;
  // The frame's number as its time stamp: the filter gives a frame's
  // pictures twice it, and the second field twice it plus one.
  frame.pts = firstSent_ + static_cast<int64_t>(sent_.size());
  av_frame_unref(last_.get());
  FieldFilter::Result result = FieldFilter::Result::failed;
  if (av_frame_ref(last_.get(), &frame) >= 0) {
    sent_.push_back(sent);
    result = filter_->Send(frame, [this](AVFrame& picture) { return HandOn(picture); });
  }
  if (result == FieldFilter::Result::failed) Close();
  return result;
}

bool Deinterlacer::Open(const AVFrame& frame) {
  Close();
  if (!last_) return false;
  const int narrowed = frame.width == narrowing_.fromWidth ? narrowing_.toWidth : 0;
  const int bands = RowBandThreads(frame.height);
  filter_ = FieldFilter::Open(frame, bands, kFieldFilterOptions, narrowed);
  // Where bwdif does not take the narrowed format, the frames as they are.
  if (!filter_ && narrowed > 0) filter_ = FieldFilter::Open(frame, bands, kFieldFilterOptions);
  if (!filter_) return false;
  width_ = frame.width;
  height_ = frame.height;
  format_ = frame.format;
  return true;
}

void Deinterlacer::Close() {
  filter_.reset();
  sent_.clear();
  firstSent_ = 0;
  if (last_) av_frame_unref(last_.get());
}

void Deinterlacer::Refuse(const AVFrame& frame) {
  refusedWidth_ = frame.width;
  refusedHeight_ = frame.height;
  refusedFormat_ = frame.format;
}

bool Deinterlacer::Fits(const AVFrame& frame) const {
  return frame.width == width_ && frame.height == height_ && frame.format == format_;
}

bool Deinterlacer::FinishFilter() {
  // The filter draws the second field of its last frame from that field
  // alone; a copy after it lets it compare that frame with a later one.
  // Its own pictures are not handed on.
  FrameOwner copy(av_frame_clone(last_.get()));
  FieldFilter::Result result = copy ? Send(*copy, true) : FieldFilter::Result::failed;
  if (result == FieldFilter::Result::done) {
    result = filter_->Finish([this](AVFrame& picture) { return HandOn(picture); });
  }
  // The filter goes; where it failed, with the pictures it still held.
  Close();
  return result != FieldFilter::Result::stopped;
}

bool Deinterlacer::HandOn(AVFrame& picture) {
  const int64_t sequence = picture.pts;
  const int64_t frameNumber = sequence >= 0 ? sequence / 2 : -1;
  PictureTiming timing;
  if (frameNumber >= firstSent_ && frameNumber < firstSent_ + static_cast<int64_t>(sent_.size())) {
    // The frames before this picture's have given all their pictures.
    while (firstSent_ < frameNumber) {
      sent_.pop_front();
      ++firstSent_;
    }
    if (sent_.front().copy) return true;
    // A picture that the filter drew from one field no longer says it is
    // interlaced; a frame it handed on as it is still does.
    const bool drawn = sequence % 2 == 1 || (sent_.front().interlaced && !picture.interlaced_frame);
    timing = TimingOf(sequence, drawn);
  } else {
    timing = TimingAsItIs(picture);
  }
  if (picture.width != width_) timing.narrowedFrom = width_;
  return onPicture_(picture, timing);
}

PictureTiming Deinterlacer::TimingOf(int64_t sequence, bool deinterlaced) const {
  const SentFrame& frame = sent_.front();
  const bool second = sequence % 2 == 1;
  // In half the stream's time base, so that a field's time is exact.
  PictureTiming timing;
  timing.timeBase = av_mul_q(timeBase_, AVRational{1, 2});
  timing.field = deinterlaced;
  if (!deinterlaced) {
    timing.start =
        frame.start == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : Saturated(__int128{2} * frame.start);
    timing.duration = Saturated(__int128{2} * frame.duration);
    return timing;
  }
  // The frame lasts until the next one starts where that is known (a
  // frame whose fields were coded apart may give one field's duration as
  // its own), but not beyond twice its own duration or the stream's (a
  // jump in the time stamps is not the frame's length); otherwise its own
  // duration, or the stream's.
  int64_t frameTime = frame.duration > 0 ? frame.duration : frameDuration_;
  if (sent_.size() > 1) {
    const SentFrame& next = sent_[1];
    if (frame.start != AV_NOPTS_VALUE && next.start != AV_NOPTS_VALUE && next.start > frame.start) {
      const __int128 gap = __int128{next.start} - frame.start;
      if (frameTime == 0 || gap <= __int128{2} * frameTime) frameTime = Saturated(gap);
    }
  }
  // Each field for half of it, in half units: the frame's own number of
  // units.
  timing.duration = frameTime;
  if (frame.start != AV_NOPTS_VALUE) {
    timing.start = Saturated(__int128{2} * frame.start + (second ? frameTime : 0));
  }
  return timing;
}

PictureTiming Deinterlacer::TimingAsItIs(const AVFrame& frame) const {
  PictureTiming timing;
  timing.timeBase = timeBase_;
  timing.start = frame.best_effort_timestamp;
  timing.duration = frame.pkt_duration > 0 ? frame.pkt_duration : 0;
  return timing;
}

}  // namespace tallowick
