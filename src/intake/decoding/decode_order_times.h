// The times of the pictures of a stream whose packets carry decode stamps
// only. An AVI file keeps no presentation stamps: FFmpeg gives each picture
// the decode stamp of the packet after which the decoder handed it out, so
// that with B-frames every picture comes the decoder's delay late, and the
// B-frames take their own decode stamps. An OGM file keeps the count of
// pictures in decoding order at the end of each page, and FFmpeg's stamps of
// the packets between run back and forth. The pictures of such a stream take
// the decode stamps in rising order instead, as a reorder buffer gives them:
// the k-th picture out of the decoder the k-th smallest of the stamps seen.
//
// A stream is taken for one of decode stamps alone by its first packets,
// before the first picture comes out: a packet with a decode stamp and no
// presentation stamp (FFmpeg's AVI demuxer stamps the I- and P-frames of a
// stream with B-frames so), while their decode stamps rise and no
// presentation stamp among them lies ahead of its decode stamp (a container
// that keeps real presentation stamps); in OGM, whose decode stamps are
// counted, the missing presentation stamp alone. Every other stream keeps
// its own stamps, untouched; so does an elementary stream without a
// container (a .m2v file), whose stamps FFmpeg works out itself, with its
// decoder's delay in them.
//
// The decode stamps are the packets' own, except in OGM, where they are
// counted from the first packet on by each packet's duration. An encoder
// that holds B-frames back leaves frames without a picture after its first
// one (empty packets in AVI, the first packet's duration in OGM), whose
// pictures come later; those frames are counted as the frames they stand
// for, as far as B-frames come out of the decoder right after the first
// picture to take them. Later gaps are frames that the picture before
// stands in for, as in any stream.
//
// A packet whose picture never comes (a frame the encoder skipped, coded as
// an N-VOP; a B-frame the decoder cannot decode without the picture before
// the file's start; a damaged picture) leaves its stamp behind, and the
// pictures after it would each take the one before their own. Each
// packet's picture is known by a tag it carries through the decoder. The
// packet's picture is taken for lost once an I- or P-frame of a later
// packet has come out (those come out in their own order, after every
// picture of the packets before them), and the oldest stamp left goes with
// it: a skipped frame is shown by the picture before, in its own slot. A
// decoder that holds more packets than it can hold pictures for has lost
// the oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

#include "intake/reading/ffmpeg_owners.h"
#include "intake/reading/probed_file.h"

namespace tallowick {

class DecodeOrderTimes {
 public:
  // For stream `streamIndex` of `file`; only picture streams are ever
  // retimed.
  DecodeOrderTimes(const ProbedFile& file, int streamIndex);

  // Each packet as the demuxer gives it, its stamps in the stream's time
  // base, before it goes to the decoder: the tag its picture is to carry
  // through the decoder (StreamDecoder::Decode), 0 for none.
  int64_t Read(const AVPacket& packet);
  // Each frame the decoder gives, in its order: the time it is shown at
  // (`best_effort_timestamp` and `pts`) becomes the next decode stamp where
  // the stream's stamps are decode stamps; left as it is otherwise.
  void Decoded(AVFrame& frame);

 private:
  enum class Judgement { open, decodeStamps, ownStamps };

  // The stamps seen so far decide.
  void Judge();
  // The decode stamp of `packet`.
  int64_t DecodeStampOf(const AVPacket& packet);
  void Keep(int64_t stamp);
  // The pictures before that of the packet tagged `tag` (an I- or P-frame
  // when `anchor`) that will not come.
  void LeaveBehind(int64_t tag, bool anchor);
  // The next stamp, for a picture of type `type`; AV_NOPTS_VALUE when none.
  int64_t NextStamp(AVPictureType type);
  void DropOldestStamp();

  // The packets judged by, before the first picture.
  static constexpr int kJudgedPackets = 2;
  // A gap after the first packet of more frames than this is no encoder's
  // held-back frames.
  static constexpr int64_t kMostHeldBackFrames = 16;
  // More stamps or pictures waiting than a decoder holds, on all its
  // threads and for its reordering.
  static constexpr size_t kMostWaiting = 64;

  // Decode stamps counted by the packets' durations.
  bool counted_ = false;
  // One frame in the stream's time base; 0 when the frame rate is unknown.
  int64_t frameStep_ = 0;

  Judgement judgement_ = Judgement::open;
  int judged_ = 0;
  bool stampMissing_ = false;
  bool stampAhead_ = false;
  bool decodeStampsFall_ = false;
  int64_t lastDecodeStamp_ = AV_NOPTS_VALUE;

  int64_t packetsRead_ = 0;
  int64_t stampsKept_ = 0;
  int64_t firstStamp_ = AV_NOPTS_VALUE;
  int64_t nextStamp_ = AV_NOPTS_VALUE;
  // The decode stamps not yet given, smallest on top.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> stamps_;
  // The stamps of the frames held back after the first picture, rising,
  // for the B-frames that come right after it.
  std::deque<int64_t> heldBack_;
  int64_t picturesOut_ = 0;
  int64_t lastGiven_ = AV_NOPTS_VALUE;
  // Whether the picture of each packet from the tag `firstWaiting_` on has
  // come out.
  std::deque<bool> cameOut_;
  int64_t firstWaiting_ = 1;
};

}  // namespace tallowick
