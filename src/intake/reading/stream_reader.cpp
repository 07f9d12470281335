/*
 * Delivers the packets of one stream through a demuxer of its own. Where the format may restart
 * its time stamps, the other picture and sound streams are read as well and passed through the
 * joins, since a jump in one moves the stamps of all, and are then dropped. Open must succeed
 * before Read or timeBase is called, as both use its demuxer.
 */
#include "intake/reading/stream_reader.h"

#include <chrono>
#include <thread>

namespace tallowick {

namespace {

// A demuxer that keeps asking to be called again gives up after this many
// tries, a millisecond apart.
constexpr int kMostRetries = 1000;

}  // namespace

int StreamReader::Open(const ProbedFile& file, int streamIndex) {
  streamIndex_ = streamIndex;
  probedTimeBase_ = file.streams[static_cast<size_t>(streamIndex)].timeBase;
  joining_ = StampJoins::MayRestart(file.format);
  // The format is known from the probe, and the streams' parameters too.
  int status = DemuxerInstance::Open(file.file, file.name, file.format, false, &demuxer_);
  if (status < 0) return status;
  DiscardOtherStreams();
  return 0;
}

void StreamReader::DiscardOtherStreams() {
  // Some formats make their streams while they are read.
  AVFormatContext* context = demuxer_->context();
  // The count carries over between calls, so each stream is judged once and followed_ keeps one
  // entry per stream index.
  for (; streamsSeen_ < context->nb_streams; ++streamsSeen_) {
    AVStream& stream = *context->streams[streamsSeen_];
    const AVMediaType type = stream.codecpar->codec_type;
    const bool follow = joining_ && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) &&
                        (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
    followed_.push_back(follow);
    if (static_cast<int>(streamsSeen_) != streamIndex_ && !follow) stream.discard = AVDISCARD_ALL;
  }
}

int StreamReader::Read(AVPacket* packet) {
  int retries = 0;
  for (;;) {
    int status = av_read_frame(demuxer_->context(), packet);
    // Retries add up over the whole call, skipped packets included: after 999 sleeps the 1000th
    // EAGAIN is returned.
    if (status == AVERROR(EAGAIN) && ++retries < kMostRetries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (status < 0) return status;
    // Must run before followed_ is indexed, as this packet's stream may be new.
    DiscardOtherStreams();
    const int index = packet->stream_index;
    if (joining_ && index >= 0 && static_cast<unsigned>(index) < streamsSeen_) {
      const AVRational timeBase = demuxer_->context()->streams[index]->time_base;
      if (followed_[static_cast<size_t>(index)]) {
        joins_.Join(*packet, timeBase);
      } else if (index == streamIndex_) {
        joins_.Shift(*packet, timeBase);
      }
    }
    if (index == streamIndex_) return 0;
    av_packet_unref(packet);
  }
}

AVRational StreamReader::timeBase() const {
  AVFormatContext* context = demuxer_->context();
  // A stream the demuxer has not made yet has its probed time base.
  if (streamIndex_ < static_cast<int>(context->nb_streams)) {
    return context->streams[streamIndex_]->time_base;
  }
  return probedTimeBase_;
}

}  // namespace tallowick
