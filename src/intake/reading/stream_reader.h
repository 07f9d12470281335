// Reads the packets of one stream of the input file through a demuxer of
// its own, which passes over every other stream; where the file's stamps may
// restart, over every stream but those of pictures and sound, whose packets
// the reader passes through its stamp joins (stamp_joins.h) before it
// delivers its own stream's.
#pragma once

#include <memory>
#include <vector>

#include "intake/reading/demuxer_instance.h"
#include "intake/reading/probed_file.h"
#include "intake/reading/stamp_joins.h"

namespace tallowick {

class StreamReader {
 public:
  // 0, or FFmpeg's error code.
  int Open(const ProbedFile& file, int streamIndex);
  // The next packet of the stream, its stamps joined where they may
  // restart: 0, AVERROR_EOF at the end, or another negative code when the
  // file cannot be read any further.
  int Read(AVPacket* packet);
  // The time base of the packets read.
  AVRational timeBase() const;

 private:
  // Passes over the streams that are not to be read, as they come; a
  // stream is followed by the joins when it was of pictures or sound as it
  // came.
  void DiscardOtherStreams();

  std::unique_ptr<DemuxerInstance> demuxer_;
  int streamIndex_ = -1;
  AVRational probedTimeBase_{0, 1};
  unsigned streamsSeen_ = 0;
  // Whether the stamps are joined, and which streams the joins follow.
  bool joining_ = false;
  std::vector<bool> followed_;
  StampJoins joins_;
};

}  // namespace tallowick
