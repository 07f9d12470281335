// The times the pictures of a stream of decode stamps take, over stand-in
// streams: packets with the stamps FFmpeg's demuxers give (AVI's, OGM's,
// those of containers that keep presentation stamps) and a decoder that
// hands the pictures out reordered. The times a reorder buffer gives are
// written out for each case; streams with presentation stamps of their own
// keep them.
#include "intake/decoding/decode_order_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.h"

namespace tallowick {
namespace {

constexpr int64_t kNone = AV_NOPTS_VALUE;
// What a frame's own time is before the stream's stamps are looked at.
constexpr int64_t kOwnTime = 1000;

struct StandInPacket {
  int64_t pts;
  int64_t dts;
  int64_t duration = 1;
};

// A picture the decoder hands out: the packet it was decoded from, and its
// type.
struct StandInPicture {
  size_t packet;
  AVPictureType type;
};

struct TimesCase {
  const char* name;
  const char* format;  // the demuxer's name
  uint32_t codecTag;
  std::vector<StandInPacket> packets;
  std::vector<StandInPicture> pictures;
  // The time each picture is shown at, in frames; kOwnTime + its place
  // where it keeps its own.
  std::vector<int64_t> times;
};

void PrintTo(const TimesCase& c, std::ostream* out) { *out << c.name; }

constexpr AVPictureType I = AV_PICTURE_TYPE_I;
constexpr AVPictureType P = AV_PICTURE_TYPE_P;
constexpr AVPictureType B = AV_PICTURE_TYPE_B;

std::vector<TimesCase> TimesCases() {
  // Source pictures 0 to 6 coded I0 P3 B1 B2 P6 B4 B5, handed out in their
  // own order.
  const std::vector<StandInPicture> reordered = {{0, I}, {2, B}, {3, B}, {1, P},
                                                 {5, B}, {6, B}, {4, P}};
  return {
      // AVI: decode stamps, and the B-frames' taken for presentation stamps.
      {"AVI with B-frames",
       "avi",
       0,
       {{kNone, 0}, {kNone, 1}, {2, 2}, {3, 3}, {kNone, 4}, {5, 5}, {6, 6}},
       reordered,
       {0, 1, 2, 3, 4, 5, 6}},
      // XviD held two frames back after its first: two empty packets.
      {"AVI with B-frames held back",
       "avi",
       0,
       {{kNone, 0}, {kNone, 3}, {4, 4}, {5, 5}, {kNone, 6}, {7, 7}, {8, 8}},
       reordered,
       {0, 1, 2, 3, 4, 5, 6}},
      // Frames dropped after the first, where no B-frames come to fill
      // them: the first picture stands in for them.
      {"AVI without B-frames, frames dropped after the first",
       "avi",
       0,
       {{kNone, 0}, {kNone, 3}, {kNone, 4}},
       {{0, I}, {1, P}, {2, P}},
       {0, 3, 4}},
      // OGM: the decode stamps of the packets between pages run back and
      // forth; they are counted instead, held-back frames in the first
      // packet's duration.
      {"OGM with B-frames",
       "ogg",
       MKTAG('X', 'V', 'I', 'D'),
       {{0, -3, 3}, {kNone, 0}, {3, 3}, {5, 4}, {kNone, 5}, {6, 6}, {6, 6}},
       reordered,
       {0, 1, 2, 3, 4, 5, 6}},
      // Presentation stamps ahead of the decode stamps: a container that
      // keeps them, even with one missing.
      {"presentation stamps, one missing",
       "mpegts",
       0,
       {{kNone, 0}, {4, 1}, {2, 2}, {3, 3}},
       {{0, I}, {2, B}, {3, B}, {1, P}},
       {kOwnTime, kOwnTime + 1, kOwnTime + 2, kOwnTime + 3}},
      {"every presentation stamp there",
       "avi",
       0,
       {{0, 0}, {1, 1}, {2, 2}},
       {{0, I}, {1, P}, {2, P}},
       {kOwnTime, kOwnTime + 1, kOwnTime + 2}},
      // A frame the encoder skipped (an N-VOP in the place of a P-frame):
      // the picture before stands in for it, in its own slot.
      {"AVI with B-frames and a skipped frame",
       "avi",
       0,
       {{kNone, 0}, {kNone, 1}, {2, 2}, {3, 3}, {kNone, 4}, {kNone, 5}, {kNone, 6}},
       {{0, I}, {2, B}, {3, B}, {1, P}, {5, I}, {6, P}},
       {0, 1, 2, 3, 5, 6}},
      // A picture the decoder cannot make: the pictures after it take their
      // own slots from the next P-frame on.
      {"AVI with a damaged P-frame",
       "avi",
       0,
       {{kNone, 0}, {kNone, 1}, {kNone, 2}, {kNone, 3}, {kNone, 4}},
       {{0, I}, {1, P}, {3, P}, {4, P}},
       {0, 1, 3, 4}},
      // The file starts at an I-frame whose B-frames after it (B10 and B11,
      // coded I12 B10 B11 P15 B13 B14 P18 B16 B17) refer to a picture
      // before the file's start: the decoder never gives them.
      {"AVI starting at an I-frame of an open group",
       "avi",
       0,
       {{kNone, 0},
        {1, 1},
        {2, 2},
        {kNone, 3},
        {4, 4},
        {5, 5},
        {kNone, 6},
        {7, 7},
        {8, 8},
        {kNone, 9}},
       {{0, I}, {4, B}, {5, B}, {3, P}, {7, B}, {8, B}, {6, P}},
       {0, 1, 2, 5, 6, 7, 8}},
      // Decode stamps that do not rise are no decode stamps.
      {"decode stamps standing still",
       "avi",
       0,
       {{kNone, 0}, {kNone, 0}, {2, 2}},
       {{0, I}, {2, B}, {1, P}},
       {kOwnTime, kOwnTime + 1, kOwnTime + 2}},
  };
}

// The packets a stand-in decoder reads ahead of the pictures it hands out.
constexpr size_t kDecoderDelay = 4;

// The times (in frames of the stream) the pictures of `c` are shown at. The
// k-th picture comes out once the decoder has read kDecoderDelay packets
// more.
std::vector<int64_t> TimesOf(const TimesCase& c) {
  ProbedFile file;
  file.format = av_find_input_format(c.format);
  StreamFacts facts;
  facts.parameters.reset(avcodec_parameters_alloc());
  facts.parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  facts.parameters->codec_id = AV_CODEC_ID_MPEG4;
  facts.parameters->codec_tag = c.codecTag;
  facts.timeBase = AVRational{1, 30};
  facts.frameDuration = 333333;
  file.streams.push_back(std::move(facts));
  DecodeOrderTimes times(file, 0);
  PacketOwner packet(av_packet_alloc());
  FrameOwner frame(av_frame_alloc());
  std::vector<int64_t> tags;
  std::vector<int64_t> shown;
  size_t next = 0;
  // Hands out the pictures due once `read` packets are read.
  auto handOut = [&](size_t read) {
    for (; next < c.pictures.size() && (next + kDecoderDelay < read || read == c.packets.size());
         ++next) {
      const StandInPicture& picture = c.pictures[next];
      frame->pict_type = picture.type;
      frame->reordered_opaque = tags[picture.packet];
      frame->best_effort_timestamp = kOwnTime + static_cast<int64_t>(next);
      times.Decoded(*frame);
      shown.push_back(frame->best_effort_timestamp);
    }
  };
  for (const StandInPacket& stamps : c.packets) {
    packet->pts = stamps.pts;
    packet->dts = stamps.dts;
    packet->duration = stamps.duration;
    tags.push_back(times.Read(*packet));
    handOut(tags.size());
  }
  return shown;
}

class DecodeOrderTimesTest : public ::testing::TestWithParam<TimesCase> {};

TEST_P(DecodeOrderTimesTest, PicturesTakeTheDecodeStampsInRisingOrder) {
  const TimesCase& c = GetParam();
  EXPECT_EQ(TimesOf(c), c.times);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeOrderTimesTest, ::testing::ValuesIn(TimesCases()),
                         [](const ::testing::TestParamInfo<TimesCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

}  // namespace
}  // namespace tallowick
