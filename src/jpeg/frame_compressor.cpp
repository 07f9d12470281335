#include "jpeg/frame_compressor.h"

#include "jpeg/library_warnings.h"

namespace tallowick {

FrameCompressor::FrameCompressor(const JpegLibrary& library) : library_(library) {
  record_.err = library_.jpeg_std_error(&errorManager_);
  PrintEachWarningOnce(errorManager_);
  library_.jpeg_CreateCompress(&record_, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
}

FrameCompressor::~FrameCompressor() { library_.jpeg_destroy_compress(&record_); }

}  // namespace tallowick
