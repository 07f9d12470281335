// Decodes one stream of the input file from its start to its end, through a
// reader and a decoder of its own, handing on each frame as it is ready.
#pragma once

#include <atomic>
#include <functional>

#include "intake/decoding/reduced_decoding.h"
#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/probed_file.h"

namespace tallowick {

// Reads and decodes stream `streamIndex` of `file` (on the decoder's own
// threads when `threaded`, sparing the work that `reduced` names) and hands
// each frame to `onFrame`, which returns false to stop; stops early too once
// `stopping` is set. The pictures of a stream whose packets carry decode
// stamps alone are handed on with the times a reorder buffer gives them
// (decode_order_times.h); every other frame with its own. A packet for
// which `mayLeaveOut` (when given) is true, asked before the packet goes to
// the decoder with its stamps in the stream's time base, is decoded only if
// another picture refers to its picture. True when the stream was decoded
// to its end, the decoder's last frames included.
bool DecodeStream(const ProbedFile& file, int streamIndex, bool threaded,
                  const std::atomic<bool>& stopping, const std::function<bool(AVFrame&)>& onFrame,
                  const ReducedDecoding& reduced = {},
                  const std::function<bool(const AVPacket&)>& mayLeaveOut = {});

}  // namespace tallowick
