// Decodes the packets of one stream with FFmpeg's send and receive calls,
// going on past damaged data as a player does.
#pragma once

#include <cstdint>
#include <functional>

#include "intake/decoding/reduced_decoding.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

class StreamDecoder {
 public:
  // With `threaded`, FFmpeg decodes on frame and slice threads of its own
  // (as many of `DecoderThreads` as the system lets start); it spares the
  // work that `reduced` names (reduced_decoding.h). 0, or FFmpeg's error
  // code (AVERROR_DECODER_NOT_FOUND when it has no decoder for the stream).
  // A decoder that lacks memory or its threads even without threads of its
  // own is noted as a resource shortage.
  int Open(const AVCodecParameters& parameters, AVRational packetTimeBase, bool threaded,
           const ReducedDecoding& reduced = {});
  // Sends `packet` (null: the end of the stream, the decoder gives what it
  // still holds) and hands each frame that is ready to `onFrame`, which
  // returns false to stop. With `leaveOutUnreferenced` the decoder leaves
  // the packet's picture out when no other picture refers to it (FFmpeg's
  // AVDISCARD_NONREF for this packet alone). The packet's picture carries
  // `tag` (its frame's `reordered_opaque`), whenever it comes out. False
  // when `onFrame` stopped it, or when the decoder ran out of memory (noted
  // as a resource shortage).
  bool Decode(const AVPacket* packet, const std::function<bool(AVFrame&)>& onFrame,
              bool leaveOutUnreferenced = false, int64_t tag = 0);

  // Damaged frames in a row after which a decoder is no longer asked for
  // more of what it holds.
  static constexpr int mostFailuresInARow = 32;

  // The receiving loop, over any source of frames: calls `receive` (a
  // avcodec_receive_frame) until it asks for input (EAGAIN) or has ended
  // (EOF), or has failed `mostFailuresInARow` times in a row, handing each
  // frame to `onFrame` and then unreferencing it. False when `onFrame`
  // stopped it, or when `receive` ran out of memory (noted as a resource
  // shortage).
  static bool ReceiveFrames(const std::function<int(AVFrame*)>& receive, AVFrame* frame,
                            const std::function<bool(AVFrame&)>& onFrame);

 private:
  // `Open` with `threads` threads (1: none of FFmpeg's own); notes nothing.
  int OpenWith(const AVCodecParameters& parameters, AVRational packetTimeBase, int threads,
               const ReducedDecoding& reduced);
  bool ReceiveFrames(const std::function<bool(AVFrame&)>& onFrame);

  CodecContextOwner context_;
  FrameOwner frame_;
  // Which pictures the decoder leaves out as it was opened.
  AVDiscard openedSkipFrame_ = AVDISCARD_DEFAULT;
};

}  // namespace tallowick
