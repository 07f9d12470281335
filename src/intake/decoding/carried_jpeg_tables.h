// The tables that FFmpeg's JPEG decoder carries from one picture to the
// next, followed packet by packet as the one decoder of a stream would take
// them, so that other decoders can be given the same tables.
//
// The decoder keeps the Huffman tables (DHT) and quantisation tables (DQT)
// of earlier pictures for a picture that leaves them out: it starts with
// the usual Huffman tables for slots 0 and 1 and with no quantisation
// tables, and every definition holds until another replaces it. Nothing
// else that it keeps shapes a picture of a stream whose pictures are all
// of one size and coding, each picture a packet of its own that opens with
// its SOI, defines whatever it defines before its first scan and has
// nothing after that scan but further scans, restart markers, restart
// intervals and its EOI, and whose comments and application segments set
// none of the decoder's lasting switches (the "CS=ITU601", "AVID",
// "MULTISCOPE II" and flipping comments; the LJIF, colr and xfrm
// segments). Every packet that a decoder with the tables the one decoder
// would have takes therefore comes out as the one decoder's.
//
// A packet that falls outside that (another size, a field of an interlaced
// picture, a table the decoder would refuse, anything the tracker cannot
// be sure of) cannot be followed: from it on the stream must go on on the
// one decoder that took the packet before it, which holds what the one
// decoder would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// The tables a JPEG decoder holds between two packets.
struct JpegTables {
  // By class (0 DC, 1 AC) and slot: the 16 code counts and the values of
  // the last definition, empty while the decoder's own (the usual tables
  // for slots 0 and 1, none for 2 and 3).
  std::array<std::array<std::vector<uint8_t>, 4>, 2> huffman;
  // By slot: the precision byte and the values of the last definition,
  // empty while none was defined.
  std::array<std::vector<uint8_t>, 4> quantisation;

  bool operator==(const JpegTables& other) const {
    return huffman == other.huffman && quantisation == other.quantisation;
  }
};

// Which of those tables a packet defines itself, before its first scan.
struct JpegTableSlots {
  std::array<std::array<bool, 4>, 2> huffman{};
  std::array<bool, 4> quantisation{};
};

// What following a packet found.
enum class JpegPacketKind {
  // Any decoder given the tables before it decodes it as the one decoder.
  followed,
  // Followed, but so small that the tables put before it could change how
  // the decoder judges its size: it goes to the decoder of the packet
  // before it, as it is.
  followedAsItIs,
  // Not followed: this packet and all after it go to the decoder of the
  // packet before it.
  lost,
};

class CarriedJpegTables {
 public:
  // For a stream whose parameters give pictures `streamHeight` rows high
  // (what the decoder compares the first picture's rows with to tell
  // fields).
  explicit CarriedJpegTables(int streamHeight);

  // Takes the next packet's `size` bytes at `data`, as the one decoder
  // would. Once a packet is lost, every later one is too.
  JpegPacketKind Follow(const uint8_t* data, size_t size);

  // The tables as the one decoder holds them after the packets followed so
  // far (before the first one: the decoder's own); shared, never changed
  // once handed out.
  const std::shared_ptr<const JpegTables>& tables() const { return tables_; }
  // The tables the last packet followed defines itself.
  const JpegTableSlots& ownTables() const { return own_; }

  // The DHT and DQT segments that take a decoder holding `held` to
  // `wanted`, where `wanted` holds every table that `held` defines (as
  // tables that come later in the same stream always do), but for the
  // tables of `own` (which the packet they go before defines itself).
  static std::vector<uint8_t> SegmentsBetween(const JpegTables& held, const JpegTables& wanted,
                                              const JpegTableSlots& own = {});

  // `packet` with `segments` right after its SOI, its stamps and other
  // properties kept; null when memory ran out (noted as a shortage).
  static PacketOwner WithSegments(const AVPacket& packet, const std::vector<uint8_t>& segments);

 private:
  // The size and coding of a picture, as its SOF gives them.
  struct Frame {
    std::vector<uint8_t> header;  // precision, rows, columns, components (ids and sampling)
    int rows = 0;
    int columns = 0;
  };

  JpegPacketKind Walk(const uint8_t* data, size_t size, JpegTables& tables, JpegTableSlots& own);

  const int streamHeight_;
  std::shared_ptr<const JpegTables> tables_;
  JpegTableSlots own_;
  // The first picture's SOF, which every later one must repeat.
  bool sawFrame_ = false;
  Frame frame_;
  bool lost_ = false;
};

}  // namespace tallowick
