#include "intake/decoding/stream_decoder.h"

#include <algorithm>

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"

namespace tallowick {

namespace {

// Notes the shortage that FFmpeg's `error` reports, if any; true when it
// reports one.
bool NotedShortage(int error) {
  if (error == AVERROR(ENOMEM)) {
    NoteResourceShortage(ResourceShortage::memory);
    return true;
  }
  return false;
}

}  // namespace

int StreamDecoder::Open(const AVCodecParameters& parameters, AVRational packetTimeBase,
                        bool threaded, const ReducedDecoding& reduced) {
  // Frame or slice threads that the system does not let start (EAGAIN),
  // or whose memory it does not give (ENOMEM), fail the open: the decoder
  // is made again with half as many, down to none beside the decoding
  // thread.
  for (int threads = threaded ? DecoderThreads() : 1;; threads /= 2) {
    const int opened = OpenWith(parameters, packetTimeBase, threads, reduced);
    const bool shortage = opened == AVERROR(EAGAIN) || opened == AVERROR(ENOMEM);
    if (shortage && threads > 1) continue;
    if (opened == AVERROR(EAGAIN)) NoteResourceShortage(ResourceShortage::thread);
    NotedShortage(opened);
    return opened;
  }
}

int StreamDecoder::OpenWith(const AVCodecParameters& parameters, AVRational packetTimeBase,
                            int threads, const ReducedDecoding& reduced) {
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) return AVERROR_DECODER_NOT_FOUND;
  context_.reset(avcodec_alloc_context3(codec));
  frame_.reset(av_frame_alloc());
  if (!context_ || !frame_) return AVERROR(ENOMEM);
  int status = avcodec_parameters_to_context(context_.get(), &parameters);
  if (status < 0) return status;
  context_->pkt_timebase = packetTimeBase;
  context_->thread_count = threads;
  if (threads > 1) context_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  context_->lowres = std::min(reduced.lowres, static_cast<int>(codec->max_lowres));
  if (reduced.referencesFilteredOnly) context_->skip_loop_filter = AVDISCARD_NONREF;
  const int opened = avcodec_open2(context_.get(), codec, nullptr);
  openedSkipFrame_ = context_->skip_frame;
  return opened;
}

bool StreamDecoder::Decode(const AVPacket* packet, const std::function<bool(AVFrame&)>& onFrame,
                           bool leaveOutUnreferenced, int64_t tag) {
  context_->reordered_opaque = tag;
  // Read when the packet goes to the decoder (by a frame thread, as that
  // thread takes it), which happens within this call: a packet that does
  // not fit at once goes in once the frames before are taken out.
  context_->skip_frame = leaveOutUnreferenced && openedSkipFrame_ < AVDISCARD_NONREF
                             ? AVDISCARD_NONREF
                             : openedSkipFrame_;
  // A packet that fails to go in for any other reason is damaged and passed
  // over; what the decoder already holds still comes out.
  int sent = avcodec_send_packet(context_.get(), packet);
  if (sent == AVERROR(EAGAIN)) {
    // Frames must be taken out before the packet fits in.
    if (!ReceiveFrames(onFrame)) return false;
    sent = avcodec_send_packet(context_.get(), packet);
  }
  if (NotedShortage(sent)) return false;
  return ReceiveFrames(onFrame);
}

bool StreamDecoder::ReceiveFrames(const std::function<bool(AVFrame&)>& onFrame) {
  AVCodecContext* context = context_.get();
  return ReceiveFrames([context](AVFrame* frame) { return avcodec_receive_frame(context, frame); },
                       frame_.get(), onFrame);
}

bool StreamDecoder::ReceiveFrames(const std::function<int(AVFrame*)>& receive, AVFrame* frame,
                                  const std::function<bool(AVFrame&)>& onFrame) {
  int failuresInARow = 0;
  for (;;) {
    const int received = receive(frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (NotedShortage(received)) return false;
    if (received < 0) {
      if (++failuresInARow >= mostFailuresInARow) return true;
      continue;
    }
    failuresInARow = 0;
    const bool goOn = onFrame(*frame);
    av_frame_unref(frame);
    if (!goOn) return false;
  }
}

}  // namespace tallowick
