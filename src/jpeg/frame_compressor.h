// A JPEG compression record with its own standard error manager.
#pragma once

#include "jpeg/jpeg_library.h"

namespace tallowick {

struct FrameCompressor {
  jpeg_compress_struct compressor{};
  jpeg_error_mgr errorManager{};
};

// jpeg_std_error on the error manager, then jpeg_CreateCompress for version
// 62 and the size of the compression record.
void CreateFrameCompressor(const JpegLibrary& library, FrameCompressor& frameCompressor);
// jpeg_destroy_compress.
void DestroyFrameCompressor(const JpegLibrary& library, FrameCompressor& frameCompressor);

}  // namespace tallowick
