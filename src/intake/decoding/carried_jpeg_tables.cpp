#include "intake/decoding/carried_jpeg_tables.h"

#include <cstring>
#include <string_view>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "common/threads/resource_shortage.h"

namespace tallowick {

namespace {

constexpr int kSof0 = 0xC0;  // baseline
constexpr int kSof1 = 0xC1;  // extended sequential
constexpr int kSof2 = 0xC2;  // progressive
constexpr int kDht = 0xC4;
constexpr int kRst0 = 0xD0;
constexpr int kRst7 = 0xD7;
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kDqt = 0xDB;
constexpr int kDri = 0xDD;
constexpr int kApp0 = 0xE0;
constexpr int kApp15 = 0xEF;
constexpr int kCom = 0xFE;

// The codes the decoder takes for a marker after 0xFF.
constexpr int kFirstMarkerCode = 0xC0;
constexpr int kLastMarkerCode = 0xFE;

constexpr size_t kHuffmanCounts = 16;
constexpr size_t kMostHuffmanValues = 256;
constexpr size_t kQuantisationValues = 64;

// Comments that set a switch the decoder keeps for the pictures after
// them: the first bytes of each.
constexpr std::string_view kLastingComments[] = {"AVID", "CS=ITU601",
                                                 "Intel(R) JPEG Library, version 1",
                                                 "Metasoft MJPEG Codec", "MULTISCOPE II"};

uint32_t BigEndian16(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 8) | bytes[1]; }

uint32_t BigEndian32(const uint8_t* bytes) {
  return (BigEndian16(bytes) << 16) | BigEndian16(bytes + 2);
}

constexpr uint32_t FourBytes(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

bool MarkerCode(uint8_t code) { return code >= kFirstMarkerCode && code <= kLastMarkerCode; }

// The next marker from `at` as the decoder's search finds it: the first
// 0xFF followed by a marker code; `at` is then past the code. -1, with `at`
// at the end, when there is none.
int NextMarker(const uint8_t* data, size_t size, size_t& at) {
  while (at + 1 < size) {
    // Coded data holds few 0xFF bytes: they are sought, not stepped to.
    const void* found = std::memchr(data + at, 0xFF, size - 1 - at);
    if (found == nullptr) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data) + 1;
    if (MarkerCode(data[at])) return data[at++];
  }
  at = size;
  return -1;
}

bool RestartMarker(int marker) { return marker >= kRst0 && marker <= kRst7; }

// The segment of `length` bytes at `segment` (its length field first)
// defines Huffman tables the decoder takes whole: into `tables`. False for
// one it would refuse or take only in part.
bool TakeHuffmanTables(const uint8_t* segment, size_t length, JpegTables& tables,
                       JpegTableSlots& own) {
  const uint8_t* next = segment + 2;
  size_t left = length - 2;
  while (left > 0) {
    if (left < 1 + kHuffmanCounts) return false;
    const int tableClass = next[0] >> 4;
    const int slot = next[0] & 0x0F;
    if (tableClass >= 2 || slot >= 4) return false;
    size_t values = 0;
    // The codes' share of the code space, in units of a 16-bit code: more
    // than all of it makes no prefix code, which the decoder refuses.
    uint64_t codeSpace = 0;
    for (size_t bits = 1; bits <= kHuffmanCounts; ++bits) {
      values += next[bits];
      codeSpace += uint64_t{next[bits]} << (kHuffmanCounts - bits);
    }
    left -= 1 + kHuffmanCounts;
    if (values == 0 || values > kMostHuffmanValues || values > left ||
        codeSpace > (uint64_t{1} << kHuffmanCounts))
      return false;
    tables.huffman[tableClass][slot].assign(next + 1, next + 1 + kHuffmanCounts + values);
    own.huffman[tableClass][slot] = true;
    next += 1 + kHuffmanCounts + values;
    left -= values;
  }
  return true;
}

// The same for quantisation tables.
bool TakeQuantisationTables(const uint8_t* segment, size_t length, JpegTables& tables,
                            JpegTableSlots& own) {
  const uint8_t* next = segment + 2;
  size_t left = length - 2;
  while (left > 0) {
    const int precision = next[0] >> 4;
    const int slot = next[0] & 0x0F;
    if (precision > 1 || slot >= 4) return false;
    const size_t valueBytes = size_t{1} + static_cast<size_t>(precision);
    const size_t tableBytes = 1 + kQuantisationValues * valueBytes;
    if (left < tableBytes) return false;
    for (size_t value = 0; value < kQuantisationValues; ++value) {
      const uint8_t* at = next + 1 + value * valueBytes;
      if ((precision != 0 ? BigEndian16(at) : at[0]) == 0) return false;
    }
    tables.quantisation[slot].assign(next, next + tableBytes);
    own.quantisation[slot] = true;
    next += tableBytes;
    left -= tableBytes;
  }
  return true;
}

// The comment of `length` bytes at `segment` sets none of the switches the
// decoder keeps.
bool PassingComment(const uint8_t* segment, size_t length) {
  const std::string_view text(reinterpret_cast<const char*>(segment + 2), length - 2);
  for (std::string_view lasting : kLastingComments) {
    if (text.substr(0, lasting.size()) == lasting) return false;
  }
  return true;
}

// The application segment of `length` bytes at `segment`, of marker
// `marker`, followed by `after` (the rest of the packet, `afterSize`
// bytes), sets none of the switches the decoder keeps, and the decoder
// finds the next marker where the segment ends.
bool PassingApplicationSegment(const uint8_t* segment, size_t length, const uint8_t* after,
                               size_t afterSize) {
  // Shorter ones the decoder refuses, reading on inside them.
  constexpr size_t kLeast = 6;
  if (length < kLeast) return false;
  const uint32_t id = BigEndian32(segment + 2);
  const uint8_t* payload = segment + kLeast;
  const size_t payloadSize = length - kLeast;
  // The lossless coding's colour switch, and two the decoder reads in the
  // order of its own memory, are kept.
  constexpr uint32_t kColour = 0x726C6F63;     // "colr" read backwards
  constexpr uint32_t kTransform = 0x6D726678;  // "xfrm" read backwards
  if (id == FourBytes("LJIF") || id == kColour || id == kTransform) return false;
  // The AVI1 segment's field polarity byte is read even where the segment
  // has none.
  if (id == FourBytes("AVI1") && payloadSize < 1) return false;
  // A JFIF thumbnail is skipped short of the segment's end.
  constexpr size_t kJfifBeforeThumbnail = 8;
  if (id == FourBytes("JFIF") && payloadSize >= kJfifBeforeThumbnail + 2 &&
      payload[kJfifBeforeThumbnail] != 0 && payload[kJfifBeforeThumbnail + 1] != 0)
    return false;
  // The decoder stops one byte short of the end of a segment with
  // something after its name: that byte must not make a marker with the
  // byte after the segment.
  if (payloadSize >= 1 && segment[length - 1] == 0xFF && afterSize >= 1 && MarkerCode(after[0]))
    return false;
  return true;
}

}  // namespace

CarriedJpegTables::CarriedJpegTables(int streamHeight)
    : streamHeight_(streamHeight), tables_(std::make_shared<const JpegTables>()) {}

JpegPacketKind CarriedJpegTables::Follow(const uint8_t* data, size_t size) {
  if (lost_) return JpegPacketKind::lost;
  JpegTables next = *tables_;
  own_ = JpegTableSlots{};
  const JpegPacketKind kind = Walk(data, size, next, own_);
  if (kind == JpegPacketKind::lost) {
    lost_ = true;
    return kind;
  }
  if (!(next == *tables_)) tables_ = std::make_shared<const JpegTables>(std::move(next));
  return kind;
}

JpegPacketKind CarriedJpegTables::Walk(const uint8_t* data, size_t size, JpegTables& tables,
                                       JpegTableSlots& own) {
  constexpr JpegPacketKind lost = JpegPacketKind::lost;
  if (data == nullptr) return lost;
  size_t at = 0;
  if (NextMarker(data, size, at) != kSoi) return lost;
  bool framed = false;
  bool small = false;
  // Everything up to the first scan, which the decoder walks segment by
  // segment, as this does.
  for (;;) {
    const int marker = NextMarker(data, size, at);
    if (marker < 0) return lost;
    // Restart markers take no bytes.
    if (RestartMarker(marker)) continue;
    if (marker == kSos) break;
    if (size - at < 2) return lost;
    const uint8_t* segment = data + at;
    const size_t length = BigEndian16(segment);
    if (length < 2 || length > size - at) return lost;
    switch (marker) {
      case kDht:
        if (!TakeHuffmanTables(segment, length, tables, own)) return lost;
        break;
      case kDqt:
        if (!TakeQuantisationTables(segment, length, tables, own)) return lost;
        break;
      case kSof0:
      case kSof1:
      case kSof2: {
        if (framed || length < 8) return lost;
        framed = true;
        const int precision = segment[2];
        const int rows = static_cast<int>(BigEndian16(segment + 3));
        const int columns = static_cast<int>(BigEndian16(segment + 5));
        const size_t components = segment[7];
        if (precision < 1 || precision > 16 || components < 1 || components > 4 ||
            length != 8 + 3 * components || av_image_check_size(columns, rows, 0, nullptr) < 0)
          return lost;
        Frame frame;
        frame.rows = rows;
        frame.columns = columns;
        frame.header.assign(segment + 2, segment + 8);
        for (size_t component = 0; component < components; ++component) {
          const uint8_t* described = segment + 8 + 3 * component;
          const int sampling = described[1];
          if ((sampling >> 4) == 0 || (sampling & 0x0F) == 0 || described[2] >= 4) return lost;
          frame.header.push_back(described[0]);
          frame.header.push_back(described[1]);
        }
        if (!sawFrame_) {
          // The decoder takes a first picture much shorter than the stream
          // for a field, and pairs fields across packets (any shorter one
          // is left to the one decoder).
          if (rows < streamHeight_) return lost;
          sawFrame_ = true;
          frame_ = frame;
        } else if (frame.header != frame_.header) {
          return lost;
        }
        // The decoder refuses a picture of fewer bytes than a quarter of
        // its blocks.
        const int64_t blocks = int64_t{(columns + 7) / 8} * ((rows + 7) / 8);
        small = blocks > static_cast<int64_t>(size) * 4;
        break;
      }
      case kDri:
        if (length != 4) return lost;
        break;
      case kCom:
        if (!PassingComment(segment, length)) return lost;
        break;
      default:
        if (marker < kApp0 || marker > kApp15 ||
            !PassingApplicationSegment(segment, length, segment + length, size - at - length))
          return lost;
        break;
    }
    at += length;
  }
  if (!framed) return lost;
  // After the first scan only what changes nothing that lasts: further
  // scans, restart markers and intervals, the end.
  for (;;) {
    const int marker = NextMarker(data, size, at);
    if (marker < 0) break;
    if (!RestartMarker(marker) && marker != kSos && marker != kDri && marker != kEoi) return lost;
  }
  return small ? JpegPacketKind::followedAsItIs : JpegPacketKind::followed;
}

std::vector<uint8_t> CarriedJpegTables::SegmentsBetween(const JpegTables& held,
                                                        const JpegTables& wanted,
                                                        const JpegTableSlots& own) {
  std::vector<uint8_t> segments;
  auto segment = [&segments](int marker, const std::vector<uint8_t>& head,
                             const std::vector<uint8_t>& body) {
    const size_t length = 2 + head.size() + body.size();
    segments.insert(segments.end(),
                    {0xFF, static_cast<uint8_t>(marker), static_cast<uint8_t>(length >> 8),
                     static_cast<uint8_t>(length & 0xFF)});
    segments.insert(segments.end(), head.begin(), head.end());
    segments.insert(segments.end(), body.begin(), body.end());
  };
  for (int tableClass = 0; tableClass < 2; ++tableClass) {
    for (int slot = 0; slot < 4; ++slot) {
      const std::vector<uint8_t>& table = wanted.huffman[tableClass][slot];
      if (own.huffman[tableClass][slot] || table.empty() || table == held.huffman[tableClass][slot])
        continue;
      segment(kDht, {static_cast<uint8_t>((tableClass << 4) | slot)}, table);
    }
  }
  for (int slot = 0; slot < 4; ++slot) {
    const std::vector<uint8_t>& table = wanted.quantisation[slot];
    if (own.quantisation[slot] || table.empty() || table == held.quantisation[slot]) continue;
    segment(kDqt, {}, table);
  }
  return segments;
}

PacketOwner CarriedJpegTables::WithSegments(const AVPacket& packet,
                                            const std::vector<uint8_t>& segments) {
  const size_t size = static_cast<size_t>(packet.size);
  size_t afterStart = 0;
  NextMarker(packet.data, size, afterStart);
  PacketOwner made(av_packet_alloc());
  if (!made || av_new_packet(made.get(), static_cast<int>(size + segments.size())) < 0 ||
      av_packet_copy_props(made.get(), &packet) < 0) {
    NoteResourceShortage(ResourceShortage::memory);
    return nullptr;
  }
  std::memcpy(made->data, packet.data, afterStart);
  std::memcpy(made->data + afterStart, segments.data(), segments.size());
  std::memcpy(made->data + afterStart + segments.size(), packet.data + afterStart,
              size - afterStart);
  return made;
}

}  // namespace tallowick
