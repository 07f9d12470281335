// Which packets of a picture stream need not be decoded: those whose
// picture would never make a frame of the movie, and which no other picture
// refers to. Of the pictures of one frame slot the interleaver makes frames
// only from the one nearest to the slot's time, of two as near the one that
// came first (`Outshines`, common/frame_slot.h), which where the pictures
// come in the order of their stamps is the earlier one. That one is never
// left out, since no picture of its slot outshines it; so a picture that a
// picture already read outshines makes no frame whether it is decoded or
// not, and the movie is the one that decoding every picture gives. The
// decoder leaves such a picture out only when no other picture refers to
// it (FFmpeg's AVDISCARD_NONREF, asked for that packet alone).
//
// This holds where the pictures come out in the order of their start times
// and each as its packet stamps it, so the leaving out is only tried where
// nothing else depends on the pictures left out, and stops for good at the
// first sign that this is not so:
// - only for H.264, whose decoder knows exactly which pictures no other
//   refers to (the slices' nal_ref_idc), and only when the source has more
//   pictures than the movie has frames;
// - only for a stream that says it is progressive, never once a decoded
//   frame says interlaced (the deinterlacer's fields are timed by their
//   frames and drawn from the frames around them), and never for PQ or HLG
//   pictures (a frame's light carries on to the frames after it);
// - never for a slot that reaches the bound of the time stamps, past which
//   the interleaver may drop pictures as damaged;
// - a packet without a time stamp, or a decoded frame that does not start
//   after the frame before, ends it for the rest of the stream; those signs
//   come with the decoded frames, a decoder's delay after the packets;
// - a packet that the decoder drops, or that the demuxer found damaged,
//   outshines no other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/frame_slot.h"
#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/probed_file.h"

namespace tallowick {

class UnshownPictures {
 public:
  // For picture stream `streamIndex` of `file`, whose pictures become
  // frames by `rule`; with no frame rate in it, nothing is left out.
  UnshownPictures(const ProbedFile& file, int streamIndex, const FrameRule& rule);

  // The decoding thread, for each packet before it goes to the decoder,
  // its stamps in the stream's time base: whether the decoder may leave its
  // picture out, if no other picture refers to it.
  bool MayLeaveOut(const AVPacket& packet);
  // The decoding thread, for each frame the decoder gives, in its order.
  void Decoded(const AVFrame& frame);

 private:
  // The start times of the packets read last, for the decision on the next.
  static constexpr size_t kKnownStamps = 32;

  const ProbedFile& file_;
  AVRational timeBase_{0, 1};
  FrameRule rule_;
  // The slot of the latest stamp never dropped; the slots before it lie
  // within.
  int64_t boundSlot_ = 0;
  bool active_ = false;
  std::array<int64_t, kKnownStamps> known_{};
  size_t knownCount_ = 0;
  size_t nextKnown_ = 0;
  bool anyDecoded_ = false;
  int64_t lastDecoded_ = 0;
};

}  // namespace tallowick
