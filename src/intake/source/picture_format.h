// The format blocks of the picture types a source offers: the VideoInfoHeader
// followed by a block of what that header cannot say (the shape of the
// pixels, and for pictures in a decoder's own YCbCr planes their format),
// and the subtypes of those YCbCr pictures.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/pictures/pixel_aspect.h"
#include "common/pictures/ycbcr_picture.h"
#include "intake/graph/media_type.h"

namespace tallowick {

// Follows the VideoInfoHeader in the format block: what that header cannot
// say. A block without it describes square pixels (and no YCbCr type).
struct PictureFormatBlock {
  uint32_t size = sizeof(PictureFormatBlock);  // of the block, this field included
  // The shape of one pixel of the picture as shown (turned upright).
  PixelAspect shape;
  // YCbCr types only: the format of the decoder's planes (the header gives
  // the picture as stored, before the turn).
  YCbCrFormat planes;
};
static_assert(std::is_trivially_copyable_v<PictureFormatBlock>);

// A video type under FORMAT_VideoInfo of `subtype` whose format block is
// `header` followed by `block`.
MediaType PictureMediaType(const Guid& subtype, const VideoInfoHeader& header,
                           const PictureFormatBlock& block);

// The block after the VideoInfoHeader of `type`'s format block: false when
// the format block holds none, or one too short for its fields, or one whose
// pixel shape is not positive or whose bytes are no block's.
bool ReadPictureFormatBlock(const MediaType& type, PictureFormatBlock* block);

// The decoded formats that go on as the decoder's own planes, one table of
// each with its storage and its YCbCr subtype: planar 4:2:0, 4:2:2 and
// 4:4:4 of 8, 10 and 12 bits (the JPEG formats among them), NV12 and P010.
// The storage of the planes of decoded `format` (an AVPixelFormat); false
// for a format not in the table.
bool PlanesStorageOf(int format, YCbCrStorage* storage);
// The subtype of planes of decoded `format`; false for a format not in the
// table.
bool PlanesSubtypeOf(int format, Guid* subtype);
// The storage of a YCbCr subtype; false for every other subtype.
bool YCbCrStorageOf(const Guid& subtype, YCbCrStorage* storage);

// The format of the planes of a YCbCr type that the drawings take, from its
// format block; false for any other type: of another subtype, without a
// block, or with one whose planes are stored otherwise than its subtype
// says or have a format the drawings do not take (`YCbCrFormat::Known`).
bool YCbCrFormatOf(const MediaType& type, YCbCrFormat* format);

}  // namespace tallowick
