// The joins of time stamps that restart: packets of a picture stream and a
// sound stream, in the order a file has them, with the stamps they come out
// with.
#include "intake/reading/stamp_joins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace tallowick {
namespace {

// The 90 kHz clock of MPEG program and transport streams: ten seconds are
// 900,000 ticks, a picture at 25 a second 3600, an MPEG audio frame at 48
// kHz 2160.
constexpr AVRational mpegClock = {1, 90000};
constexpr int64_t none = AV_NOPTS_VALUE;
constexpr int64_t wrap = int64_t{1} << 33;

struct Stamped {
  int stream;
  int64_t dts;
  int64_t pts;
  int64_t duration;

  bool operator==(const Stamped& other) const {
    return stream == other.stream && dts == other.dts && pts == other.pts;
  }
};

void PrintTo(const Stamped& p, std::ostream* out) {
  *out << "stream " << p.stream << " dts " << p.dts << " pts " << p.pts;
}

std::vector<Stamped> Joined(const std::vector<Stamped>& read) {
  StampJoins joins;
  std::vector<Stamped> joined;
  for (const Stamped& p : read) {
    AVPacket* packet = av_packet_alloc();
    packet->stream_index = p.stream;
    packet->dts = p.dts;
    packet->pts = p.pts;
    packet->duration = p.duration;
    joins.Join(*packet, mpegClock);
    joined.push_back({p.stream, packet->dts, packet->pts, p.duration});
    av_packet_free(&packet);
  }
  return joined;
}

struct JoinCase {
  const char* name;
  std::vector<Stamped> read;
  std::vector<Stamped> expected;
};

void PrintTo(const JoinCase& c, std::ostream* out) { *out << c.name; }

std::vector<JoinCase> JoinCases() {
  return {
      {"stamps in small steps stay",
       {{0, 0, 3600, 3600}, {1, 100, 100, 2160}, {0, 3600, 7200, 3600}, {1, 2260, 2260, 2160}},
       {{0, 0, 3600, 3600}, {1, 100, 100, 2160}, {0, 3600, 7200, 3600}, {1, 2260, 2260, 2160}}},
      // Both streams start again 100 s back: the sound, first after the
      // restart, follows on where it was due (9,004,320), and the pictures
      // move by as much, 1000 ticks after the sound as the file has them.
      {"both streams restart",
       {{0, 9000000, 9000000, 3600},
        {1, 9000000, 9000000, 2160},
        {0, 9003600, 9003600, 3600},
        {1, 9002160, 9002160, 2160},
        {1, 0, 0, 2160},
        {0, 1000, 1000, 3600},
        {1, 2160, 2160, 2160},
        {0, 4600, 4600, 3600}},
       {{0, 9000000, 9000000, 3600},
        {1, 9000000, 9000000, 2160},
        {0, 9003600, 9003600, 3600},
        {1, 9002160, 9002160, 2160},
        {1, 9004320, 9004320, 2160},
        {0, 9005320, 9005320, 3600},
        {1, 9006480, 9006480, 2160},
        {0, 9008920, 9008920, 3600}}},
      // The pictures alone jump by the 33-bit wrap less ten seconds; each
      // of their packets after the sound's is put back in line, and the
      // sound is left as it is.
      {"one stream jumps by the 33-bit wrap",
       {{0, 3600, 3600, 3600},
        {1, 3600, 3600, 2160},
        {0, wrap - 900000 + 7200, wrap - 900000 + 7200, 3600},
        {1, 5760, 5760, 2160},
        {0, wrap - 900000 + 10800, wrap - 900000 + 10800, 3600},
        {1, 7920, 7920, 2160}},
       {{0, 3600, 3600, 3600},
        {1, 3600, 3600, 2160},
        {0, 7200, 7200, 3600},
        {1, 5760, 5760, 2160},
        {0, 10800, 10800, 3600},
        {1, 7920, 7920, 2160}}},
      // Ten seconds beyond where a stream is due is no jump; a tick more is.
      {"a step of ten seconds stays",
       {{0, 0, 0, 3600}, {0, 3600 + 900000, 3600 + 900000, 3600}},
       {{0, 0, 0, 3600}, {0, 3600 + 900000, 3600 + 900000, 3600}}},
      {"a step of ten seconds and a tick is joined",
       {{0, 0, 0, 3600}, {0, 3600 + 900001, 3600 + 900001, 3600}, {0, 907201, 907201, 3600}},
       {{0, 0, 0, 3600}, {0, 3600, 3600, 3600}, {0, 7200, 7200, 3600}}},
      {"a step back of ten seconds and a tick is joined",
       {{0, 1800000, 1800000, 3600}, {0, 903599, 903599, 3600}},
       {{0, 1800000, 1800000, 3600}, {0, 1803600, 1803600, 3600}}},
      // A packet that gives no duration is due one step, the one before, on.
      {"without durations",
       {{0, 0, 0, 0}, {0, 3600, 3600, 0}, {0, 5000000, 5000000, 0}},
       {{0, 0, 0, 0}, {0, 3600, 3600, 0}, {0, 7200, 7200, 0}}},
      // A stream's first packet is due where the last packet read was.
      {"a stream that starts far from the others",
       {{0, 3600, 3600, 3600}, {1, 5000000, 5000000, 2160}, {0, 7200, 7200, 3600}},
       {{0, 3600, 3600, 3600}, {1, 3600, 3600, 2160}, {0, 7200, 7200, 3600}}},
      // Where the file gives no decoding stamp, the demuxer gives a
      // picture's from the presentation stamp before it, so at a jump the
      // decoding stamp jumps a packet after the presentation stamp: the
      // jump is closed up where the presentation stamp jumps, and the
      // decoding stamp left behind is dropped.
      {"a decoding stamp that jumps after its presentation stamp",
       {{0, 0, 3600, 3600},
        {0, 3600, wrap - 900000 + 7200, 3600},
        {0, wrap - 900000 + 7200, wrap - 900000 + 10800, 3600}},
       {{0, 0, 3600, 3600}, {0, none, 7200, 3600}, {0, 7200, 10800, 3600}}},
      // The pictures' stamps all lie 26 hours from the sound's, and the
      // demuxer gives their first packet a decoding stamp of 0 of its own:
      // they are joined to the sound by their presentation stamps.
      {"a picture stream that starts 26 hours from the sound",
       {{1, 126000, 126000, 2351},
        {0, 0, wrap - 900000 + 126000, 3600},
        {0, wrap - 900000 + 126000, wrap - 900000 + 129600, 3600},
        {1, 128351, 128351, 2351}},
       {{1, 126000, 126000, 2351},
        {0, none, 126000, 3600},
        {0, 126000, 129600, 3600},
        {1, 128351, 128351, 2351}}},
      // Pictures whose packets give only some presentation stamps (as in a
      // program stream): a jump of both stamps is closed up by the decoding
      // stamps, which every packet has, and the presentation stamp keeps its
      // frame ahead of them.
      {"a jump of both stamps where only some packets give a presentation stamp",
       {{0, 0, 3600, 3600},
        {0, 3600, none, 3600},
        {0, 7200, none, 3600},
        {0, wrap - 900000, wrap - 900000 + 3600, 3600},
        {0, wrap - 900000 + 3600, none, 3600}},
       {{0, 0, 3600, 3600},
        {0, 3600, none, 3600},
        {0, 7200, none, 3600},
        {0, 10800, 14400, 3600},
        {0, 14400, none, 3600}}},
      // Packets without stamps pass as they are and move nothing.
      {"packets without stamps",
       {{0, 0, 0, 3600}, {0, none, none, 3600}, {0, 3600, 3600, 3600}},
       {{0, 0, 0, 3600}, {0, none, none, 3600}, {0, 3600, 3600, 3600}}},
  };
}

class StampJoinsTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(StampJoinsTest, JumpsOfMoreThanTenSecondsAreClosedUp) {
  EXPECT_EQ(Joined(GetParam().read), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Packets, StampJoinsTest, ::testing::ValuesIn(JoinCases()),
                         [](const ::testing::TestParamInfo<JoinCase>& info) {
                           return testing::CaseName(info.param.name);
                         });

TEST(StampJoinsFormatTest, OnlyFormatsWhoseStampsMayRestartAreJoined) {
  // Ogg too: a chained Ogg file starts the stamps of each link anew.
  for (const char* format : {"mpegts", "mpeg", "ogg"}) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(StampJoins::MayRestart(av_find_input_format(format)));
  }
  for (const char* format : {"matroska", "mov", "avi", "asf"}) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(StampJoins::MayRestart(av_find_input_format(format)));
  }
}

}  // namespace
}  // namespace tallowick
