// The format blocks of the picture types a source offers: the VideoInfoHeader
// followed by a record of what that header cannot say (the shape of the
// pixels, and for pictures in a decoder's own YCbCr planes their colours and
// turn), and the subtypes of those YCbCr pictures.
#pragma once

#include <cstdint>

#include "common/pixel_aspect.h"
#include "common/ycbcr_picture.h"
#include "intake/platform/media_type.h"

namespace tallowick {

// Follows the VideoInfoHeader in the format block. A block without it
// describes square pixels (and no YCbCr type).
struct PictureFormatRecord {
  uint32_t size = sizeof(PictureFormatRecord);  // of the record, this field included
  // One pixel of the picture as shown (turned upright) is `pixelAspectX`
  // wide to `pixelAspectY` high.
  uint32_t pixelAspectX = 1;
  uint32_t pixelAspectY = 1;
  // YCbCr types only: the colour matrix (601, 709 or 2020), the range (1
  // for full, 0 for limited) and the clockwise turn that shows the picture
  // upright (0, 90, 180 or 270; the header gives the picture as stored).
  uint32_t matrix = 601;
  uint32_t fullRange = 0;
  int32_t clockwiseTurn = 0;
  // YCbCr types only: the primaries (709 or 2020), the transfer (0 for SDR,
  // 2084 for PQ, 67 for HLG: SMPTE ST 2084 and ARIB STD-B67) and the
  // brightest light of the content in cd/m2 as the file says it (0: not
  // said).
  uint32_t primaries = 709;
  uint32_t transfer = 0;
  uint32_t contentPeak = 0;
};
static_assert(sizeof(PictureFormatRecord) == 36);

// The record's codes of the transfer functions.
inline constexpr uint32_t kSdrTransferCode = 0;
inline constexpr uint32_t kPqTransferCode = 2084;
inline constexpr uint32_t kHlgTransferCode = 67;

// A video type under FORMAT_VideoInfo of `subtype` whose format block is
// `header` followed by `record`.
MediaType PictureMediaType(const Guid& subtype, const VideoInfoHeader& header,
                           const PictureFormatRecord& record);

// The record after the VideoInfoHeader of `type`'s format block: false when
// the block holds none, or one too short for its fields, or one whose pixel
// shape is not positive.
bool ReadPictureFormatRecord(const MediaType& type, PictureFormatRecord* record);

// The storage of a YCbCr subtype; false for every other subtype.
bool YCbCrStorageOf(const Guid& subtype, YCbCrStorage* storage);
// The YCbCr subtype of `storage`; false for a storage that none stands for.
bool YCbCrSubtypeOf(const YCbCrStorage& storage, Guid* subtype);

// The colours and turn of a YCbCr type's record, into `picture` (its planes,
// size and storage left as they are); false when the record names a matrix,
// range, primaries, transfer or turn that the drawings do not take.
bool YCbCrColoursOf(const PictureFormatRecord& record, PlanarPicture* picture);

}  // namespace tallowick
