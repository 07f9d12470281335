#include "intake/reading/field_coding.h"

namespace tallowick {

namespace {

// The pictures of each stream looked at: a stream coded as fields says so
// from its first picture on; a progressive one says nothing.
constexpr int kPicturesLooked = 4;
// The packets of the file read at most, whatever streams they are of.
constexpr int kMostPackets = 256;

// What is known of one stream's pictures so far.
struct LookedAtStream {
  CodecContextOwner codec;
  ParserOwner parser;
  int pictures = 0;
};

// A parser for the pictures of `stream`, which takes each packet as one
// whole picture; none for the other streams, or when FFmpeg cannot make
// it.
LookedAtStream LookAt(const AVStream& stream) {
  LookedAtStream looked;
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.codec_type != AVMEDIA_TYPE_VIDEO || !DecodesFieldsApart(parameters.codec_id) ||
      (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
    return looked;
  looked.codec.reset(avcodec_alloc_context3(nullptr));
  looked.parser.reset(av_parser_init(parameters.codec_id));
  if (!looked.codec || !looked.parser ||
      avcodec_parameters_to_context(looked.codec.get(), &parameters) < 0) {
    looked.parser.reset();
    return looked;
  }
  looked.parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  return looked;
}

// The order of the fields that `packet`'s picture says, read by `looked`'s
// parser: AV_FIELD_TT or AV_FIELD_BB for a field, AV_FIELD_UNKNOWN for
// anything else.
AVFieldOrder FieldOrderOf(LookedAtStream& looked, const AVPacket& packet) {
  uint8_t* picture = nullptr;
  int pictureBytes = 0;
  if (av_parser_parse2(looked.parser.get(), looked.codec.get(), &picture, &pictureBytes,
                       packet.data, packet.size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0) < 0)
    return AV_FIELD_UNKNOWN;
  switch (looked.parser->picture_structure) {
    case AV_PICTURE_STRUCTURE_TOP_FIELD:
      return AV_FIELD_TT;
    case AV_PICTURE_STRUCTURE_BOTTOM_FIELD:
      return AV_FIELD_BB;
    default:
      return AV_FIELD_UNKNOWN;
  }
}

}  // namespace

bool DecodesFieldsApart(AVCodecID codec) { return codec == AV_CODEC_ID_HEVC; }

std::vector<AVFieldOrder> OrdersOfCodedFields(AVFormatContext& context) {
  std::vector<AVFieldOrder> orders(context.nb_streams, AV_FIELD_UNKNOWN);
  std::vector<LookedAtStream> streams;
  int undecided = 0;
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    streams.push_back(LookAt(*context.streams[i]));
    if (streams.back().parser) ++undecided;
  }
  if (undecided == 0) return orders;
  PacketOwner packet(av_packet_alloc());
  if (!packet) return orders;
  for (int read = 0; undecided > 0 && read < kMostPackets; ++read) {
    if (av_read_frame(&context, packet.get()) < 0) break;
    const size_t index = static_cast<size_t>(packet->stream_index);
    // Streams that appear while the file is read are not looked at.
    if (packet->stream_index >= 0 && index < streams.size() && streams[index].parser &&
        packet->size > 0) {
      LookedAtStream& looked = streams[index];
      orders[index] = FieldOrderOf(looked, *packet);
      if (orders[index] != AV_FIELD_UNKNOWN || ++looked.pictures == kPicturesLooked) {
        looked.parser.reset();
        --undecided;
      }
    }
    av_packet_unref(packet.get());
  }
  return orders;
}

}  // namespace tallowick
