#include "intake/decoding/stream_decoding.h"

#include <optional>

#include "common/threads/resource_shortage.h"
#include "common/threads/thread_budget.h"
#include "intake/decoding/decode_order_times.h"
#include "intake/decoding/parallel_intra_decoder.h"
#include "intake/decoding/stream_decoder.h"
#include "intake/reading/stream_reader.h"

namespace tallowick {

bool DecodeStream(const ProbedFile& file, int streamIndex, bool threaded,
                  const std::atomic<bool>& stopping, const std::function<bool(AVFrame&)>& onFrame,
                  const ReducedDecoding& reduced,
                  const std::function<bool(const AVPacket&)>& mayLeaveOut) {
  const StreamFacts& facts = file.streams[static_cast<size_t>(streamIndex)];
  StreamReader reader;
  StreamDecoder decoder;
  // Pictures that each stand alone, of a decoder without threads of its
  // own, go to several decoders at once where there are cores for them.
  std::optional<ParallelIntraDecoder> decoders;
  if (threaded && DecoderThreads() > 1 && ParallelIntraDecoder::Suits(*facts.parameters))
    decoders.emplace();
  PacketOwner packet(av_packet_alloc());
  if (!packet) {
    NoteResourceShortage(ResourceShortage::memory);
    return false;
  }
  const int opened = reader.Open(file, streamIndex);
  if (opened == AVERROR(ENOMEM)) NoteResourceShortage(ResourceShortage::memory);
  if (opened < 0) return false;
  const int decoderOpened =
      decoders ? decoders->Open(*facts.parameters, facts.timeBase, DecoderThreads(), reduced)
               : decoder.Open(*facts.parameters, facts.timeBase, threaded, reduced);
  if (decoderOpened < 0) return false;
  // The pictures of a stream of decode stamps alone are given their times
  // (pictures decoded apart from one another carry no tag, and need none).
  DecodeOrderTimes times(file, streamIndex);
  auto onTimedFrame = [&times, &onFrame](AVFrame& frame) {
    times.Decoded(frame);
    return onFrame(frame);
  };
  bool goOn = true;
  while (goOn && !stopping && reader.Read(packet.get()) == 0) {
    av_packet_rescale_ts(packet.get(), reader.timeBase(), facts.timeBase);
    const int64_t tag = times.Read(*packet);
    const bool leaveOut = mayLeaveOut && mayLeaveOut(*packet);
    goOn = decoders ? decoders->Decode(*packet, onTimedFrame, leaveOut)
                    : decoder.Decode(packet.get(), onTimedFrame, leaveOut, tag);
    av_packet_unref(packet.get());
  }
  return goOn && !stopping &&
         (decoders ? decoders->Finish(onTimedFrame) : decoder.Decode(nullptr, onTimedFrame));
}

}  // namespace tallowick
