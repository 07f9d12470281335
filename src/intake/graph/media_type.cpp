/*
 * Builds the media types for pictures and sound, pairing each format block with the format type
 * that tells a reader which struct its bytes are.
 */
#include "intake/graph/media_type.h"

#include <cstring>

namespace tallowick {

namespace {

// Copies the record's memory as it stands, so `Record` has to be trivially copyable.
template <typename Record>
std::vector<uint8_t> FormatBlock(const Record& record) {
  std::vector<uint8_t> block(sizeof(Record));
  std::memcpy(block.data(), &record, sizeof(Record));
  return block;
}

}  // namespace

MediaType VideoInfoType(const Guid& subtype, const VideoInfoHeader& header) {
  MediaType type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = subtype;
  type.formattype = FORMAT_VideoInfo;
  type.format = FormatBlock(header);
  return type;
}

MediaType WaveFormatType(const Guid& subtype, const WaveFormatEx& format) {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = subtype;
  type.formattype = FORMAT_WaveFormatEx;
  type.format = FormatBlock(format);
  return type;
}

}  // namespace tallowick
