// Motion-JPEG on several decoders at once: the pictures come out in the
// order of their packets and as the ffmpeg tool's one decoder makes them,
// tables that later pictures leave out included; a damaged picture is that
// picture's alone; and a stop mid-stream ends every decoder.
#include "intake/decoding/parallel_intra_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "intake/decoding/carried_jpeg_tables.h"
#include "intake/reading/probed_file.h"
#include "intake/reading/stream_reader.h"
#include "support/file_contents.h"
#include "support/finish_within.h"
#include "support/temporary_folder.h"
#include "test_media.h"

namespace tallowick {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDecoders = 4;

// A JPEG packet's segments: where each starts (its 0xFF) and its marker.
struct Segment {
  size_t at;
  uint8_t marker;
  size_t length;  // with the marker, 2 for those without a length
};

// The segments of a JPEG image up to and including its first scan's.
std::vector<Segment> HeaderSegments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  size_t at = 0;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) {
      ++at;
      continue;
    }
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      segments.push_back({at, marker, 2});
      at += 2;
      continue;
    }
    const size_t length = 2 + ((size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    segments.push_back({at, marker, length});
    if (marker == 0xDA) break;
    at += length;
  }
  return segments;
}

// `jpeg` without its segments of the markers `left`.
Bytes Without(const Bytes& jpeg, std::initializer_list<uint8_t> left) {
  Bytes kept;
  size_t from = 0;
  for (const Segment& segment : HeaderSegments(jpeg)) {
    if (std::find(left.begin(), left.end(), segment.marker) == left.end()) continue;
    kept.insert(kept.end(), jpeg.begin() + static_cast<ptrdiff_t>(from),
                jpeg.begin() + static_cast<ptrdiff_t>(segment.at));
    from = segment.at + segment.length;
  }
  kept.insert(kept.end(), jpeg.begin() + static_cast<ptrdiff_t>(from), jpeg.end());
  return kept;
}

// The segments of `marker` in `jpeg` before its first scan, one after the
// other.
Bytes SegmentsOf(const Bytes& jpeg, uint8_t marker) {
  Bytes found;
  for (const Segment& segment : HeaderSegments(jpeg)) {
    if (segment.marker != marker) continue;
    found.insert(found.end(), jpeg.begin() + static_cast<ptrdiff_t>(segment.at),
                 jpeg.begin() + static_cast<ptrdiff_t>(segment.at + segment.length));
  }
  return found;
}

// `jpeg` with `segment` right after its SOI.
Bytes WithAfterSoi(const Bytes& jpeg, const Bytes& segment) {
  Bytes made(jpeg.begin(), jpeg.begin() + 2);
  made.insert(made.end(), segment.begin(), segment.end());
  made.insert(made.end(), jpeg.begin() + 2, jpeg.end());
  return made;
}

// A segment of `marker` holding `body`.
Bytes SegmentOf(uint8_t marker, const Bytes& body) {
  const size_t length = body.size() + 2;
  Bytes made = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  made.insert(made.end(), body.begin(), body.end());
  return made;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Stream {
  std::shared_ptr<const ProbedFile> file;
  int index = -1;
  std::vector<Bytes> packets;
};

// The first picture stream of the file at `path`, with its packets' bytes.
Stream ReadStream(const std::string& path) {
  Stream stream;
  if (ProbeFile(path, &stream.file) != 0) return stream;
  for (size_t i = 0; i < stream.file->streams.size(); ++i) {
    if (stream.file->streams[i].parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
      stream.index = static_cast<int>(i);
      break;
    }
  }
  StreamReader reader;
  if (stream.index < 0 || reader.Open(*stream.file, stream.index) != 0) return stream;
  PacketOwner packet(av_packet_alloc());
  while (reader.Read(packet.get()) == 0) {
    stream.packets.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet.get());
  }
  return stream;
}

// Puts `images` into an AVI file at `path` as the ffmpeg tool copies them
// from a stream of JPEG images; true when it did.
bool WriteAvi(const testing::TemporaryFolder& folder, const std::vector<Bytes>& images,
              const std::string& path) {
  Bytes joined;
  for (const Bytes& image : images) joined.insert(joined.end(), image.begin(), image.end());
  const std::string raw = folder.File("images.mjpeg");
  testing::WriteFileBytes(raw, joined);
  const std::string command = "ffmpeg -nostdin -v error -y -f mjpeg -framerate 25 -i " +
                              testing::ShellQuoted(raw) + " -c copy " + testing::ShellQuoted(path) +
                              " && echo made";
  return testing::ShellOutput(command) == "made\n";
}

// The pictures the ffmpeg tool decodes from the file at `path`, each as
// its planes' rows one after another, in the stream's own pixel format.
std::vector<Bytes> ToolPictures(const testing::TemporaryFolder& folder, const std::string& path,
                                AVPixelFormat format, int width, int height) {
  const std::string raw = folder.File("pictures.raw");
  const std::string command = "ffmpeg -nostdin -v error -y -i " + testing::ShellQuoted(path) +
                              " -fps_mode passthrough -f rawvideo -pix_fmt " +
                              av_get_pix_fmt_name(format) + " " + testing::ShellQuoted(raw) +
                              " && echo made";
  std::vector<Bytes> pictures;
  if (testing::ShellOutput(command) != "made\n") return pictures;
  const Bytes all = testing::ReadFileBytes(raw);
  const size_t size = static_cast<size_t>(av_image_get_buffer_size(format, width, height, 1));
  for (size_t at = 0; at + size <= all.size(); at += size) {
    pictures.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                          all.begin() + static_cast<ptrdiff_t>(at + size));
  }
  return pictures;
}

Bytes PictureOf(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  Bytes bytes(static_cast<size_t>(av_image_get_buffer_size(format, frame.width, frame.height, 1)));
  av_image_copy_to_buffer(bytes.data(), static_cast<int>(bytes.size()), frame.data, frame.linesize,
                          format, frame.width, frame.height, 1);
  return bytes;
}

struct Decoded {
  bool finished = false;
  std::vector<Bytes> pictures;
  std::vector<int64_t> stamps;
};

// Presentation and decoding stamps of a packet.
struct Stamps {
  int64_t presentation;
  int64_t decoding;
};

// Numbered in order.
std::vector<Stamps> InOrder(size_t count) {
  std::vector<Stamps> stamps;
  for (size_t i = 0; i < count; ++i) stamps.push_back({int64_t(i), int64_t(i)});
  return stamps;
}

// `packets` with `stamps`, as the reader would give them.
std::vector<PacketOwner> PacketsOf(const std::vector<Bytes>& packets,
                                   const std::vector<Stamps>& stamps) {
  std::vector<PacketOwner> made;
  for (size_t i = 0; i < packets.size(); ++i) {
    PacketOwner packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(packets[i].size())) < 0) break;
    std::memcpy(packet->data, packets[i].data(), packets[i].size());
    packet->pts = stamps[i].presentation;
    packet->dts = stamps[i].decoding;
    made.push_back(std::move(packet));
  }
  return made;
}

// The stamps FFmpeg's one decoder gives the frames of `packets`.
std::vector<int64_t> OneDecodersStamps(const Stream& stream, const std::vector<Bytes>& packets,
                                       const std::vector<Stamps>& stamps) {
  const StreamFacts& facts = stream.file->streams[static_cast<size_t>(stream.index)];
  StreamDecoder decoder;
  std::vector<int64_t> given;
  if (decoder.Open(*facts.parameters, facts.timeBase, false) != 0) return given;
  auto onFrame = [&given](AVFrame& frame) {
    given.push_back(frame.best_effort_timestamp);
    return true;
  };
  for (const PacketOwner& packet : PacketsOf(packets, stamps))
    decoder.Decode(packet.get(), onFrame);
  decoder.Decode(nullptr, onFrame);
  return given;
}

// Decodes `packets` (the stream's own, or others in their place) on
// `decoders` decoders, stopping after `stopAfter` pictures.
Decoded DecodeOnSeveral(const Stream& stream, const std::vector<Bytes>& packets,
                        size_t stopAfter = SIZE_MAX, const std::vector<Stamps>& stamps = {}) {
  Decoded decoded;
  const StreamFacts& facts = stream.file->streams[static_cast<size_t>(stream.index)];
  ParallelIntraDecoder decoders;
  if (decoders.Open(*facts.parameters, facts.timeBase, kDecoders) != 0) return decoded;
  auto onFrame = [&decoded, stopAfter](AVFrame& frame) {
    decoded.pictures.push_back(PictureOf(frame));
    decoded.stamps.push_back(frame.best_effort_timestamp);
    return decoded.pictures.size() < stopAfter;
  };
  for (const PacketOwner& packet :
       PacketsOf(packets, stamps.empty() ? InOrder(packets.size()) : stamps)) {
    if (!decoders.Decode(*packet, onFrame)) return decoded;
  }
  decoded.finished = decoders.Finish(onFrame);
  return decoded;
}

struct Made {
  Stream stream;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
};

Made MakeIntraClip(const testing::TemporaryFolder& folder, const std::string& name,
                   const std::string& arguments) {
  Made made;
  const std::string path = testing::MakeFileWithFfmpeg(folder, name, arguments);
  if (path.empty()) return made;
  made.stream = ReadStream(path);
  if (made.stream.index < 0) return made;
  const AVCodecParameters& parameters =
      *made.stream.file->streams[static_cast<size_t>(made.stream.index)].parameters;
  made.format = static_cast<AVPixelFormat>(parameters.format);
  made.width = parameters.width;
  made.height = parameters.height;
  return made;
}

// Every fourth picture full of grain, the others flat: the flat ones after
// a grainy one are decoded long before it.
const char kUnevenClip[] =
    "-f lavfi -i color=c=gray:s=320x240:r=25:d=0.96 -vf "
    "'noise=alls=100:allf=t:enable=not(mod(n\\,4)),format=yuvj444p' -c:v mjpeg -q:v 2";

// That clip of 24 pictures, and its pictures as the ffmpeg tool decodes them.
struct UnevenClip {
  Made clip;
  std::vector<Bytes> pictures;
};

UnevenClip MakeUnevenClip(const testing::TemporaryFolder& folder) {
  UnevenClip made;
  made.clip = MakeIntraClip(folder, "uneven.avi", kUnevenClip);
  if (made.clip.stream.packets.size() == 24) {
    made.pictures = ToolPictures(folder, folder.File("uneven.avi"), made.clip.format,
                                 made.clip.width, made.clip.height);
  }
  return made;
}

TEST(ParallelIntraDecoding, PicturesComeOutInTheOrderOfTheirPackets) {
  testing::TemporaryFolder folder;
  const UnevenClip uneven = MakeUnevenClip(folder);
  const Made& clip = uneven.clip;
  const std::vector<Bytes>& expected = uneven.pictures;
  ASSERT_EQ(expected.size(), 24u);
  for (int round = 0; round < 3; ++round) {
    const Decoded decoded = DecodeOnSeveral(clip.stream, clip.stream.packets);
    EXPECT_TRUE(decoded.finished);
    ASSERT_EQ(decoded.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(decoded.pictures[i] == expected[i]) << "picture " << i;
      EXPECT_EQ(decoded.stamps[i], static_cast<int64_t>(i));
    }
  }
  // Stamps out of order, some missing: the best-effort stamps are those the
  // one decoder guesses from all the stamps before.
  std::vector<Stamps> stamps = InOrder(24);
  for (size_t i = 5; i < 24; i += 4) stamps[i].presentation -= 3;
  for (size_t i = 7; i < 24; i += 3) stamps[i].decoding = stamps[i - 2].decoding;
  for (size_t i = 9; i < 24; i += 5) stamps[i].decoding = AV_NOPTS_VALUE;
  const std::vector<int64_t> guessed = OneDecodersStamps(clip.stream, clip.stream.packets, stamps);
  ASSERT_EQ(guessed.size(), 24u);
  const Decoded decoded = DecodeOnSeveral(clip.stream, clip.stream.packets, SIZE_MAX, stamps);
  EXPECT_EQ(decoded.stamps, guessed);
}

// Pictures that leave out tables an earlier one defined are decoded with
// those tables, whichever decoder takes them.
TEST(ParallelIntraDecoding, TablesLeftOutComeFromThePicturesBefore) {
  struct Case {
    const char* what;
    // Which packets keep which of their tables (by number in the stream).
    bool (*keepsHuffman)(size_t packet);
    bool (*keepsQuantisation)(size_t packet);
    // Of two clips of 12 pictures (0 and 1 of one picture each, with
    // Huffman tables of their own; 2 and 3 fine and coarse, with the usual
    // Huffman tables), one after the other.
    int first;
    int second;
  };
  const Case cases[] = {
      {"all tables defined once, by the first picture", [](size_t p) { return p == 0; },
       [](size_t p) { return p == 0; }, 2, 2},
      {"quantisation changing part of the way, defined once for each part",
       [](size_t p) { return p == 0; }, [](size_t p) { return p == 0 || p == 12; }, 2, 3},
      {"Huffman tables changing part of the way, defined once for each part",
       [](size_t p) { return p == 0 || p == 12; }, [](size_t p) { return p == 0; }, 0, 1},
  };
  testing::TemporaryFolder folder;
  // Every picture of a clip alike, so that its own Huffman tables are those
  // of every picture of it.
  const std::string still = " -vf format=yuvj420p -c:v mjpeg -q:v 3 -huffman optimal";
  const std::string grainy =
      "-f lavfi -i testsrc2=s=256x192:r=25:d=0.48 -vf "
      "noise=alls=30:allf=t,format=yuvj420p -c:v mjpeg -huffman default ";
  const Made clips[] = {
      MakeIntraClip(folder, "bars.avi", "-f lavfi -i smptebars=s=256x192:r=25:d=0.48" + still),
      MakeIntraClip(folder, "grid.avi",
                    "-f lavfi -i color=c=navy:s=256x192:r=25:d=0.48 -vf "
                    "drawgrid=w=20:h=14:t=3:c=yellow,format=yuvj420p -c:v mjpeg -q:v 3 "
                    "-huffman optimal"),
      MakeIntraClip(folder, "fine.avi", grainy + "-q:v 2"),
      MakeIntraClip(folder, "coarse.avi", grainy + "-q:v 12"),
  };
  for (const Made& clip : clips) {
    ASSERT_EQ(clip.stream.packets.size(), 12u);
    ASSERT_EQ(clip.format, clips[0].format);
    ASSERT_EQ(clip.height, clips[0].height);
  }
  // The Huffman tables of the two clips of one picture differ.
  ASSERT_FALSE(SegmentsOf(clips[0].stream.packets[0], 0xC4).empty());
  ASSERT_FALSE(SegmentsOf(clips[0].stream.packets[0], 0xC4) ==
               SegmentsOf(clips[1].stream.packets[0], 0xC4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> made = clips[c.first].stream.packets;
    const std::vector<Bytes>& second = clips[c.second].stream.packets;
    made.insert(made.end(), second.begin(), second.end());
    std::vector<Bytes> stripped;
    for (size_t p = 0; p < made.size(); ++p) {
      Bytes packet = made[p];
      if (!c.keepsHuffman(p)) packet = Without(packet, {0xC4});
      if (!c.keepsQuantisation(p)) packet = Without(packet, {0xDB});
      stripped.push_back(packet);
    }
    // Every packet is one whose tables are followed: none is left to the
    // one decoder.
    CarriedJpegTables carried(clips[0].height);
    for (const Bytes& packet : stripped) {
      ASSERT_EQ(carried.Follow(packet.data(), packet.size()), JpegPacketKind::followed);
    }
    ASSERT_TRUE(WriteAvi(folder, made, folder.File("made.avi")));
    ASSERT_TRUE(WriteAvi(folder, stripped, folder.File("stripped.avi")));
    const std::vector<Bytes> expected = ToolPictures(
        folder, folder.File("made.avi"), clips[0].format, clips[0].width, clips[0].height);
    ASSERT_EQ(expected.size(), 24u);
    const Stream stream = ReadStream(folder.File("stripped.avi"));
    ASSERT_TRUE(stream.packets == stripped);
    const Decoded decoded = DecodeOnSeveral(stream, stream.packets);
    EXPECT_TRUE(decoded.finished);
    ASSERT_EQ(decoded.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(decoded.pictures[i] == expected[i]) << "picture " << i;
    }
  }
}

// A damaged picture is left out or comes out damaged as the one decoder
// makes it; the pictures around it come out as they would without it.
TEST(ParallelIntraDecoding, ADamagedPictureLeavesTheOthersAsTheyWere) {
  constexpr size_t kDamaged = 9;
  struct Case {
    const char* what;
    Bytes (*damage)(const Bytes& packet);
    size_t pictures;  // of 24
  };
  const Case cases[] = {
      {"its coded data overwritten",
       [](const Bytes& packet) {
         Bytes damaged = packet;
         std::fill(damaged.begin() + static_cast<ptrdiff_t>(damaged.size() / 2),
                   damaged.begin() + static_cast<ptrdiff_t>(damaged.size() / 2 + 300), 0);
         return damaged;
       },
       24},
      // The decoder refuses the picture; the rest of the stream then goes
      // on on one decoder.
      {"Huffman tables the decoder refuses",
       [](const Bytes& packet) {
         // Two codes of one bit and one of two bits: no prefix code.
         Bytes overfull = {0x00, 2, 1};
         overfull.insert(overfull.end(), 14, 0);
         overfull.insert(overfull.end(), {0, 1, 2});
         return WithAfterSoi(packet, SegmentOf(0xC4, overfull));
       },
       23},
  };
  testing::TemporaryFolder folder;
  const UnevenClip uneven = MakeUnevenClip(folder);
  const Made& clip = uneven.clip;
  const std::vector<Bytes>& whole = uneven.pictures;
  ASSERT_EQ(whole.size(), 24u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> packets = clip.stream.packets;
    packets[kDamaged] = c.damage(packets[kDamaged]);
    ASSERT_TRUE(WriteAvi(folder, packets, folder.File("damaged.avi")));
    const std::vector<Bytes> expected =
        ToolPictures(folder, folder.File("damaged.avi"), clip.format, clip.width, clip.height);
    ASSERT_EQ(expected.size(), c.pictures);
    const Stream stream = ReadStream(folder.File("damaged.avi"));
    ASSERT_TRUE(stream.packets == packets);
    const Decoded decoded = DecodeOnSeveral(stream, stream.packets);
    EXPECT_TRUE(decoded.finished);
    ASSERT_EQ(decoded.pictures.size(), c.pictures);
    for (size_t i = 0; i < c.pictures; ++i) {
      // Those around the damaged one as in the whole stream, and as the
      // one decoder makes them. (What a damaged picture holds where its
      // data fails is whatever its memory held before.)
      const size_t inWhole = i < kDamaged || c.pictures == whole.size() ? i : i + 1;
      if (inWhole == kDamaged) continue;
      EXPECT_TRUE(decoded.pictures[i] == whole[inWhole]) << "picture " << i;
      EXPECT_TRUE(decoded.pictures[i] == expected[i]) << "picture " << i;
    }
  }
}

// A stop part of the way, with pictures still being decoded, ends every
// decoder thread and frees what they hold (AddressSanitizer's leak check
// and ThreadSanitizer watch over it).
TEST(ParallelIntraDecoding, AStopPartOfTheWayEndsEveryDecoder) {
  testing::TemporaryFolder folder;
  const UnevenClip uneven = MakeUnevenClip(folder);
  const Made& clip = uneven.clip;
  const std::vector<Bytes>& expected = uneven.pictures;
  ASSERT_EQ(expected.size(), 24u);
  for (const size_t stopAfter : {size_t{1}, size_t{5}, size_t{17}}) {
    SCOPED_TRACE(stopAfter);
    Decoded decoded;
    testing::FinishWithin(std::chrono::seconds(60), "the stopped decoding", [&] {
      decoded = DecodeOnSeveral(clip.stream, clip.stream.packets, stopAfter);
    });
    EXPECT_FALSE(decoded.finished);
    ASSERT_EQ(decoded.pictures.size(), stopAfter);
    for (size_t i = 0; i < stopAfter; ++i) EXPECT_TRUE(decoded.pictures[i] == expected[i]);
  }
  // Left with its packets on their way, without being finished.
  testing::FinishWithin(std::chrono::seconds(60), "the abandoned decoding", [&] {
    const StreamFacts& facts = clip.stream.file->streams[static_cast<size_t>(clip.stream.index)];
    ParallelIntraDecoder decoders;
    ASSERT_EQ(decoders.Open(*facts.parameters, facts.timeBase, kDecoders), 0);
    std::vector<Bytes> handed;
    auto keep = [&handed](AVFrame& frame) {
      handed.push_back(PictureOf(frame));
      return true;
    };
    PacketOwner packet(av_packet_alloc());
    for (size_t p = 0; p < 12; ++p) {
      const Bytes& bytes = clip.stream.packets[p];
      ASSERT_EQ(av_new_packet(packet.get(), static_cast<int>(bytes.size())), 0);
      std::memcpy(packet->data, bytes.data(), bytes.size());
      EXPECT_TRUE(decoders.Decode(*packet, keep));
      av_packet_unref(packet.get());
    }
    // Those handed on so far are the first ones, in order.
    for (size_t i = 0; i < handed.size(); ++i) EXPECT_TRUE(handed[i] == expected[i]);
  });
}

// Which packets the tables of are followed, from what the JPEG decoder
// keeps between pictures.
TEST(CarriedJpegTablesFollowing, PacketsThatOtherDecodersCanTake) {
  testing::TemporaryFolder folder;
  const Made clip = MakeIntraClip(
      folder, "plain.avi",
      "-f lavfi -i testsrc2=s=64x48:r=25:d=0.08 -vf format=yuvj420p -c:v mjpeg -q:v 3");
  ASSERT_EQ(clip.stream.packets.size(), 2u);
  const Bytes& plain = clip.stream.packets[0];
  // The same picture at twice the rows.
  Bytes taller = plain;
  for (const Segment& segment : HeaderSegments(taller)) {
    if (segment.marker == 0xC0) taller[segment.at + 5 + 1] = static_cast<uint8_t>(2 * 48);
  }
  Bytes twoImages = plain;
  twoImages.insert(twoImages.end(), plain.begin(), plain.end());
  // Two codes of one bit and one of two bits: more than a prefix code holds.
  Bytes overfull = {0x00, 2, 1};
  overfull.insert(overfull.end(), 14, 0);
  overfull.insert(overfull.end(), {0, 1, 2});
  Bytes zeroQuantiser = {0x00};
  zeroQuantiser.insert(zeroQuantiser.end(), 64, 1);
  zeroQuantiser[10] = 0;
  Bytes jfifThumbnail = TextBytes("JFIF");
  jfifThumbnail.insert(jfifThumbnail.end(), {0, 1, 2, 0, 0, 1, 0, 1, 1, 1, 10, 20, 30});
  Bytes hugeFrame = plain;
  for (const Segment& segment : HeaderSegments(hugeFrame)) {
    if (segment.marker == 0xC0) {
      hugeFrame[segment.at + 5] = 0x10;  // 4096 rows and columns
      hugeFrame[segment.at + 6] = 0;
      hugeFrame[segment.at + 7] = 0x10;
      hugeFrame[segment.at + 8] = 0;
    }
  }
  constexpr JpegPacketKind followed = JpegPacketKind::followed;
  constexpr JpegPacketKind lost = JpegPacketKind::lost;
  struct Case {
    const char* what;
    int streamHeight;
    std::vector<Bytes> packets;
    std::vector<JpegPacketKind> kinds;
  };
  const Case cases[] = {
      {"pictures as made", 48, {plain, plain}, {followed, followed}},
      {"a comment of no consequence",
       48,
       {plain, WithAfterSoi(plain, SegmentOf(0xFE, TextBytes("made here")))},
       {followed, followed}},
      {"a comment that sets a lasting switch",
       48,
       {plain, WithAfterSoi(plain, SegmentOf(0xFE, TextBytes("CS=ITU601"))), plain},
       {followed, lost, lost}},
      {"a lossless coding's colour segment",
       48,
       {WithAfterSoi(plain, SegmentOf(0xE0, TextBytes("LJIF0000000000")))},
       {lost}},
      {"a JFIF segment with a thumbnail",
       48,
       {WithAfterSoi(plain, SegmentOf(0xE0, jfifThumbnail))},
       {lost}},
      {"Huffman tables the decoder refuses",
       48,
       {plain, WithAfterSoi(plain, SegmentOf(0xC4, overfull))},
       {followed, lost}},
      {"a quantiser of 0",
       48,
       {plain, WithAfterSoi(plain, SegmentOf(0xDB, zeroQuantiser))},
       {followed, lost}},
      {"a later picture of another size", 48, {plain, taller}, {followed, lost}},
      {"a first picture shorter than the stream: a field", 96, {plain}, {lost}},
      {"two images in one packet", 48, {plain, twoImages}, {followed, lost}},
      {"cut short before its scan",
       48,
       {plain, Bytes(plain.begin(), plain.begin() + 200)},
       {followed, lost}},
      {"a picture with fewer bytes than its size takes",
       0,
       {hugeFrame},
       {JpegPacketKind::followedAsItIs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarriedJpegTables carried(c.streamHeight);
    std::vector<JpegPacketKind> kinds;
    for (const Bytes& packet : c.packets)
      kinds.push_back(carried.Follow(packet.data(), packet.size()));
    EXPECT_EQ(kinds, c.kinds);
  }
}

}  // namespace
}  // namespace tallowick
