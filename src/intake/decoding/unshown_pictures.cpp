#include "intake/decoding/unshown_pictures.h"

#include <algorithm>

namespace tallowick {

namespace {

// Whether the picture starting at `other`, read before the one starting at
// `start`, keeps that one from making a frame. Here the pictures reach the
// interleaver in the order of their stamps, whatever the order of their
// packets: the earlier stamp comes first. Of two with one stamp, which comes
// first is the decoder's, so neither is left out for the other.
bool OutshoneBy(int64_t other, int64_t start, int32_t fps) {
  if (other == start) return false;
  return other < start
             ? Outshines(other, start, fps)
             : !Outshines(start, other, fps) && FrameSlot(other, fps) == FrameSlot(start, fps);
}

}  // namespace

UnshownPictures::UnshownPictures(const ProbedFile& file, int streamIndex, const FrameRule& rule)
    : file_(file), rule_(rule) {
  const StreamFacts& facts = file.streams[static_cast<size_t>(streamIndex)];
  timeBase_ = facts.timeBase;
  if (rule.fps <= 0 || !facts.parameters) return;
  const AVCodecParameters& parameters = *facts.parameters;
  const bool morePicturesThanFrames =
      facts.frameDuration > 0 && WideTime{facts.frameDuration} * rule.fps < 10000000;
  const bool lightCarriesOn =
      parameters.color_trc == AVCOL_TRC_SMPTE2084 || parameters.color_trc == AVCOL_TRC_ARIB_STD_B67;
  active_ = parameters.codec_id == AV_CODEC_ID_H264 &&
            parameters.field_order == AV_FIELD_PROGRESSIVE && !lightCarriesOn &&
            morePicturesThanFrames;
  boundSlot_ = FrameSlot(rule.latestStamp, rule.fps);
}

bool UnshownPictures::MayLeaveOut(const AVPacket& packet) {
  if (!active_) return false;
  if (packet.pts == AV_NOPTS_VALUE) {
    active_ = false;
    return false;
  }
  // A packet that the decoder is to drop (before the start that an edit
  // list gives) or that the demuxer found damaged may hand over no picture:
  // it outshines none, and is decoded as it comes.
  if ((packet.flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) != 0) return false;
  const int64_t start = FileTime(file_, packet.pts, timeBase_);
  bool outshone = false;
  if ((packet.flags & AV_PKT_FLAG_KEY) == 0 && FrameSlot(start, rule_.fps) < boundSlot_) {
    outshone = std::any_of(known_.begin(), known_.begin() + static_cast<ptrdiff_t>(knownCount_),
                           [&](int64_t other) { return OutshoneBy(other, start, rule_.fps); });
  }
  known_[nextKnown_] = start;
  nextKnown_ = (nextKnown_ + 1) % kKnownStamps;
  knownCount_ = std::min(knownCount_ + 1, kKnownStamps);
  return outshone;
}

void UnshownPictures::Decoded(const AVFrame& frame) {
  if (!active_) return;
  const int64_t start = frame.best_effort_timestamp;
  if (frame.interlaced_frame || start == AV_NOPTS_VALUE || (anyDecoded_ && start <= lastDecoded_)) {
    active_ = false;
    return;
  }
  anyDecoded_ = true;
  lastDecoded_ = start;
}

}  // namespace tallowick
