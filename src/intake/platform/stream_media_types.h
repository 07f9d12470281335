// The media types of a stream at each stage of its branch: the splitter's
// packets, the decoder's frames, and the converters' pictures and sound.
#pragma once

#include <memory>

#include "intake/platform/media_type.h"

namespace tallowick {

// The whole file's bytes, as the source filter offers them.
MediaType FileStreamType(const std::shared_ptr<const ProbedFile>& file);
// The packets of stream `streamIndex`. A stream that is neither pictures
// nor sound (cover art included) has major type GUID_NULL.
MediaType StreamPacketType(const std::shared_ptr<const ProbedFile>& file, int streamIndex);
// The stream's frames as its decoder gives them.
MediaType DecodedType(const MediaType& packets);
// Decoded pictures as 24-bit blue-green-red rows, bottom-up, rows padded to
// 4 bytes, turned as the display matrix asks.
MediaType ConvertedPictureType(const MediaType& decoded);
// Decoded sound as PCM, 8000 Hz, 8 bits unsigned, mono.
MediaType ConvertedSoundType(const MediaType& decoded);

// The identifier of an FFmpeg codec or pixel format that has no
// four-character code of its own.
Guid CodecSubtype(int codecId);
Guid PixelFormatSubtype(int pixelFormat);

}  // namespace tallowick
