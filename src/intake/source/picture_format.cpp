/*
 * Writes and reads the block that follows the VideoInfoHeader, and maps decoded formats to their
 * plane storage and subtype through one table. PictureMediaType and ReadPictureFormatBlock are a
 * pair that copy the struct byte for byte, so its layout is the format. YCbCrFormatOf brings both
 * halves together and accepts a type only where its block agrees with the table.
 */
#include "intake/source/picture_format.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tallowick {

MediaType PictureMediaType(const Guid& subtype, const VideoInfoHeader& header,
                           const PictureFormatBlock& block) {
  MediaType type = VideoInfoType(subtype, header);
  // The block goes right behind what VideoInfoType made; the reader looks for it at
  // sizeof(VideoInfoHeader), so the two places must agree.
  const size_t at = type.format.size();
  type.format.resize(at + sizeof(block));
  std::memcpy(type.format.data() + at, &block, sizeof(block));
  return type;
}

bool ReadPictureFormatBlock(const MediaType& type, PictureFormatBlock* block) {
  // Enough bytes for the size field alone, so that it can be read; the whole block is checked
  // next.
  if (block == nullptr || type.format.size() < sizeof(VideoInfoHeader) + sizeof(uint32_t))
    return false;
  const uint8_t* at = type.format.data() + sizeof(VideoInfoHeader);
  uint32_t size = 0;
  std::memcpy(&size, at, sizeof(size));
  // Both the size the block claims and the bytes really there must cover the struct. A larger
  // block passes, and its extra bytes are ignored.
  if (size < sizeof(PictureFormatBlock) ||
      type.format.size() - sizeof(VideoInfoHeader) < sizeof(PictureFormatBlock))
    return false;
  // A flag is a byte of 0 or 1; any other would be no value of its own.
  constexpr size_t highBitsAt = offsetof(PictureFormatBlock, planes) +
                                offsetof(YCbCrFormat, storage) + offsetof(YCbCrStorage, highBits);
  // Tested on the raw bytes before they are copied into the struct, since reading a flag that
  // holds, say, 2 would be undefined.
  if (at[highBitsAt] > 1) return false;
  PictureFormatBlock read;
  std::memcpy(&read, at, sizeof(read));
  if (read.shape.x == 0 || read.shape.y == 0) return false;
  *block = read;
  return true;
}

namespace {

// A decoded format that goes on as the decoder's own planes.
struct PlanesFormat {
  AVPixelFormat format;
  // Layout, bits per sample, and whether the bits sit at the top of their 16-bit word: P010 stores
  // the 10-bit value 512 as 32768.
  YCbCrStorage storage;
  Guid subtype;
};

// The formats of more than 8 bits have their words in the machine's own
// order. The JPEG formats (yuvj...) are stored as the plain ones of their
// layout and go under their subtype.
constexpr PlanesFormat kPlanesFormats[] = {
    {AV_PIX_FMT_YUV420P, {ChromaLayout::yuv420, 8, false}, MEDIASUBTYPE_I420},
    {AV_PIX_FMT_YUVJ420P, {ChromaLayout::yuv420, 8, false}, MEDIASUBTYPE_I420},
    {AV_PIX_FMT_YUV422P, {ChromaLayout::yuv422, 8, false}, MEDIASUBTYPE_Y42B},
    {AV_PIX_FMT_YUVJ422P, {ChromaLayout::yuv422, 8, false}, MEDIASUBTYPE_Y42B},
    {AV_PIX_FMT_YUV444P, {ChromaLayout::yuv444, 8, false}, MEDIASUBTYPE_444P},
    {AV_PIX_FMT_YUVJ444P, {ChromaLayout::yuv444, 8, false}, MEDIASUBTYPE_444P},
    {AV_PIX_FMT_NV12, {ChromaLayout::nv12, 8, false}, MEDIASUBTYPE_NV12},
    {AV_PIX_FMT_YUV420P10, {ChromaLayout::yuv420, 10, false}, MEDIASUBTYPE_YUV420P10},
    {AV_PIX_FMT_YUV422P10, {ChromaLayout::yuv422, 10, false}, MEDIASUBTYPE_YUV422P10},
    {AV_PIX_FMT_YUV444P10, {ChromaLayout::yuv444, 10, false}, MEDIASUBTYPE_YUV444P10},
    {AV_PIX_FMT_YUV420P12, {ChromaLayout::yuv420, 12, false}, MEDIASUBTYPE_YUV420P12},
    {AV_PIX_FMT_YUV422P12, {ChromaLayout::yuv422, 12, false}, MEDIASUBTYPE_YUV422P12},
    {AV_PIX_FMT_YUV444P12, {ChromaLayout::yuv444, 12, false}, MEDIASUBTYPE_YUV444P12},
    {AV_PIX_FMT_P010, {ChromaLayout::nv12, 10, true}, MEDIASUBTYPE_P010},
};

// The row lives in a constant table, so the pointer stays valid.
const PlanesFormat* PlanesFormatOf(int format) {
  for (const PlanesFormat& row : kPlanesFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

}  // namespace

bool PlanesStorageOf(int format, YCbCrStorage* storage) {
  const PlanesFormat* row = PlanesFormatOf(format);
  if (row == nullptr) return false;
  *storage = row->storage;
  return true;
}

bool PlanesSubtypeOf(int format, Guid* subtype) {
  const PlanesFormat* row = PlanesFormatOf(format);
  if (row == nullptr) return false;
  *subtype = row->subtype;
  return true;
}

bool YCbCrStorageOf(const Guid& subtype, YCbCrStorage* storage) {
  // Some subtypes have two rows, as I420 has for yuv420p and yuvj420p, and the first is taken.
  // Rows of one subtype must therefore have equal storage.
  for (const PlanesFormat& row : kPlanesFormats) {
    if (row.subtype == subtype) {
      // Null is allowed here, for a caller that only asks whether the subtype is in the table.
      if (storage != nullptr) *storage = row.storage;
      return true;
    }
  }
  return false;
}

bool YCbCrFormatOf(const MediaType& type, YCbCrFormat* format) {
  YCbCrStorage storage;
  PictureFormatBlock block;
  // The storage and the block are compared only once both have been read: an I420 type whose block
  // says 10 bits is refused, as I420 stands for 8.
  if (!YCbCrStorageOf(type.subtype, &storage) || !ReadPictureFormatBlock(type, &block) ||
      block.planes.storage != storage || !block.planes.Known())
    return false;
  if (format != nullptr) *format = block.planes;
  return true;
}

}  // namespace tallowick
