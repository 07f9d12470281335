#include "intake/decoding/decode_order_times.h"

#include <cstring>

extern "C" {
#include <libavutil/common.h>
}

namespace tallowick {

DecodeOrderTimes::DecodeOrderTimes(const ProbedFile& file, int streamIndex) {
  const StreamFacts& facts = file.streams[static_cast<size_t>(streamIndex)];
  const bool pictures = facts.parameters && facts.parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
                        !facts.attachedPicture;
  // An elementary stream of its own carries no stamps: FFmpeg's are its
  // own reckoning, made with the decoder's delay in them. FFmpeg's raw
  // video demuxers share their options' class.
  const AVInputFormat* elementary = av_find_input_format("mpegvideo");
  const bool ownReckoning = file.format != nullptr && elementary != nullptr &&
                            file.format->priv_class != nullptr &&
                            file.format->priv_class == elementary->priv_class;
  if (!pictures || ownReckoning) {
    judgement_ = Judgement::ownStamps;
    return;
  }
  // OGM: a stream of a coding that Ogg does not carry itself, named by its
  // four-character code.
  counted_ = file.format != nullptr && std::strcmp(file.format->name, "ogg") == 0 &&
             facts.parameters->codec_tag != 0;
  if (facts.frameDuration > 0 && facts.timeBase.num > 0 && facts.timeBase.den > 0)
    frameStep_ = av_rescale_q(facts.frameDuration, AVRational{1, 10000000}, facts.timeBase);
}

int64_t DecodeOrderTimes::Read(const AVPacket& packet) {
  if (judgement_ == Judgement::ownStamps) return 0;
  if (judgement_ == Judgement::open) {
    ++judged_;
    if (packet.dts != AV_NOPTS_VALUE) {
      if (packet.pts == AV_NOPTS_VALUE) stampMissing_ = true;
      if (packet.pts != AV_NOPTS_VALUE && packet.pts > packet.dts) stampAhead_ = true;
      if (lastDecodeStamp_ != AV_NOPTS_VALUE && packet.dts <= lastDecodeStamp_)
        decodeStampsFall_ = true;
      lastDecodeStamp_ = packet.dts;
    }
  }
  const int64_t tag = ++packetsRead_;
  cameOut_.push_back(false);
  // A decoder that gives no pictures for long: the oldest are lost.
  while (cameOut_.size() > kMostWaiting) {
    if (!cameOut_.front()) DropOldestStamp();
    cameOut_.pop_front();
    ++firstWaiting_;
  }
  Keep(DecodeStampOf(packet));
  if (judgement_ == Judgement::open && judged_ >= kJudgedPackets) Judge();
  return judgement_ == Judgement::ownStamps ? 0 : tag;
}

void DecodeOrderTimes::Judge() {
  // Counted decode stamps rise by themselves, whatever FFmpeg's stamps of
  // the first packets say.
  const bool decodeStamps = stampMissing_ && (counted_ || (!decodeStampsFall_ && !stampAhead_));
  judgement_ = decodeStamps ? Judgement::decodeStamps : Judgement::ownStamps;
  if (!decodeStamps) {
    stamps_ = {};
    heldBack_.clear();
    cameOut_.clear();
  }
}

int64_t DecodeOrderTimes::DecodeStampOf(const AVPacket& packet) {
  int64_t stamp = packet.dts;
  if (counted_ || stamp == AV_NOPTS_VALUE) {
    stamp = nextStamp_;
    if (stamp == AV_NOPTS_VALUE) stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  }
  if (stamp == AV_NOPTS_VALUE) return stamp;
  const int64_t duration = packet.duration > 0 ? packet.duration : frameStep_;
  nextStamp_ = av_sat_add64(stamp, duration);
  return stamp;
}

void DecodeOrderTimes::Keep(int64_t stamp) {
  if (stamp == AV_NOPTS_VALUE) return;
  ++stampsKept_;
  if (stampsKept_ == 1) {
    firstStamp_ = stamp;
  } else if (stampsKept_ == 2 && frameStep_ > 0 && stamp > firstStamp_) {
    const int64_t heldBack = av_sat_sub64(stamp, firstStamp_) / frameStep_ - 1;
    if (heldBack <= kMostHeldBackFrames) {
      for (int64_t frame = 1; frame <= heldBack; ++frame)
        heldBack_.push_back(firstStamp_ + frame * frameStep_);
    }
  }
  stamps_.push(stamp);
  while (stamps_.size() > kMostWaiting) stamps_.pop();
}

void DecodeOrderTimes::DropOldestStamp() {
  if (!stamps_.empty()) stamps_.pop();
}

void DecodeOrderTimes::Decoded(AVFrame& frame) {
  if (judgement_ == Judgement::open) Judge();
  if (judgement_ != Judgement::decodeStamps) return;
  const bool anchor = frame.pict_type == AV_PICTURE_TYPE_I ||
                      frame.pict_type == AV_PICTURE_TYPE_P || frame.pict_type == AV_PICTURE_TYPE_S;
  LeaveBehind(frame.reordered_opaque, anchor);
  int64_t shown = NextStamp(frame.pict_type);
  ++picturesOut_;
  if (shown == AV_NOPTS_VALUE && lastGiven_ != AV_NOPTS_VALUE && frameStep_ > 0) {
    // More pictures than stamps: each a frame after the one before.
    shown = av_sat_add64(lastGiven_, frameStep_);
  }
  if (shown == AV_NOPTS_VALUE) return;
  lastGiven_ = shown;
  frame.best_effort_timestamp = shown;
  frame.pts = shown;
}

void DecodeOrderTimes::LeaveBehind(int64_t tag, bool anchor) {
  const int64_t waiting = static_cast<int64_t>(cameOut_.size());
  if (tag < firstWaiting_ || tag >= firstWaiting_ + waiting) return;
  cameOut_[static_cast<size_t>(tag - firstWaiting_)] = true;
  // The pictures the others are reordered around come out in their own
  // order, after every picture of the packets before them.
  while (!cameOut_.empty() && (cameOut_.front() || (anchor && firstWaiting_ < tag))) {
    if (!cameOut_.front()) DropOldestStamp();
    cameOut_.pop_front();
    ++firstWaiting_;
  }
}

int64_t DecodeOrderTimes::NextStamp(AVPictureType type) {
  if (!heldBack_.empty() && picturesOut_ > 0) {
    // The B-frames that come right after the first picture take the frames
    // held back after it; the first other picture ends them.
    if (type != AV_PICTURE_TYPE_B) {
      heldBack_.clear();
    } else if (stamps_.empty() || heldBack_.front() < stamps_.top()) {
      const int64_t stamp = heldBack_.front();
      heldBack_.pop_front();
      return stamp;
    }
  }
  if (stamps_.empty()) return AV_NOPTS_VALUE;
  const int64_t stamp = stamps_.top();
  stamps_.pop();
  return stamp;
}

}  // namespace tallowick
