#include "intake/platform/picture_format.h"

#include <cstring>

namespace tallowick {

MediaType PictureMediaType(const Guid& subtype, const VideoInfoHeader& header,
                           const PictureFormatRecord& record) {
  MediaType type = VideoInfoType(subtype, header);
  const size_t at = type.format.size();
  type.format.resize(at + sizeof(record));
  std::memcpy(type.format.data() + at, &record, sizeof(record));
  return type;
}

bool ReadPictureFormatRecord(const MediaType& type, PictureFormatRecord* record) {
  if (record == nullptr || type.format.size() < sizeof(VideoInfoHeader) + sizeof(uint32_t))
    return false;
  const uint8_t* at = type.format.data() + sizeof(VideoInfoHeader);
  uint32_t size = 0;
  std::memcpy(&size, at, sizeof(size));
  if (size < sizeof(PictureFormatRecord) ||
      type.format.size() - sizeof(VideoInfoHeader) < sizeof(PictureFormatRecord))
    return false;
  PictureFormatRecord read;
  std::memcpy(&read, at, sizeof(read));
  if (read.pixelAspectX == 0 || read.pixelAspectY == 0) return false;
  *record = read;
  return true;
}

namespace {

struct SubtypeStorage {
  Guid subtype;
  YCbCrStorage storage;
};

constexpr SubtypeStorage kSubtypes[] = {
    {MEDIASUBTYPE_I420, {ChromaLayout::yuv420, 8, false}},
    {MEDIASUBTYPE_Y42B, {ChromaLayout::yuv422, 8, false}},
    {MEDIASUBTYPE_444P, {ChromaLayout::yuv444, 8, false}},
    {MEDIASUBTYPE_NV12, {ChromaLayout::nv12, 8, false}},
    {MEDIASUBTYPE_YUV420P10, {ChromaLayout::yuv420, 10, false}},
    {MEDIASUBTYPE_YUV422P10, {ChromaLayout::yuv422, 10, false}},
    {MEDIASUBTYPE_YUV444P10, {ChromaLayout::yuv444, 10, false}},
    {MEDIASUBTYPE_YUV420P12, {ChromaLayout::yuv420, 12, false}},
    {MEDIASUBTYPE_YUV422P12, {ChromaLayout::yuv422, 12, false}},
    {MEDIASUBTYPE_YUV444P12, {ChromaLayout::yuv444, 12, false}},
    {MEDIASUBTYPE_P010, {ChromaLayout::nv12, 10, true}},
};

}  // namespace

bool YCbCrStorageOf(const Guid& subtype, YCbCrStorage* storage) {
  for (const SubtypeStorage& entry : kSubtypes) {
    if (entry.subtype == subtype) {
      if (storage != nullptr) *storage = entry.storage;
      return true;
    }
  }
  return false;
}

bool YCbCrSubtypeOf(const YCbCrStorage& storage, Guid* subtype) {
  for (const SubtypeStorage& entry : kSubtypes) {
    if (entry.storage == storage) {
      *subtype = entry.subtype;
      return true;
    }
  }
  return false;
}

bool YCbCrColoursOf(const PictureFormatRecord& record, PlanarPicture* picture) {
  ColourMatrix matrix = ColourMatrix::bt601;
  switch (record.matrix) {
    case 601:
      break;
    case 709:
      matrix = ColourMatrix::bt709;
      break;
    case 2020:
      matrix = ColourMatrix::bt2020;
      break;
    default:
      return false;
  }
  TransferFunction transfer = TransferFunction::sdr;
  switch (record.transfer) {
    case kSdrTransferCode:
      break;
    case kPqTransferCode:
      transfer = TransferFunction::pq;
      break;
    case kHlgTransferCode:
      transfer = TransferFunction::hlg;
      break;
    default:
      return false;
  }
  if (record.fullRange > 1) return false;
  if (record.primaries != 709 && record.primaries != 2020) return false;
  const int32_t turn = record.clockwiseTurn;
  if (turn != 0 && turn != 90 && turn != 180 && turn != 270) return false;
  YCbCrFormat& format = picture->format;
  format.colours.matrix = matrix;
  format.colours.range = record.fullRange == 1 ? ColourRange::full : ColourRange::limited;
  format.colours.primaries =
      record.primaries == 2020 ? ColourPrimaries::bt2020 : ColourPrimaries::bt709;
  format.colours.transfer = transfer;
  format.contentPeak = record.contentPeak;
  format.clockwiseTurn = turn;
  return true;
}

}  // namespace tallowick
