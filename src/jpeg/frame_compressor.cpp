#include "jpeg/frame_compressor.h"

#include <csetjmp>

namespace tallowick {

FrameCompressor::FrameCompressor(const JpegLibrary& library) : library_(library) {
  record_.err = InstallJpegErrors(library_, errors_);
  if (setjmp(errors_.exit) != 0) return;
  library_.jpeg_CreateCompress(&record_, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
}

FrameCompressor::~FrameCompressor() {
  // The library raises nothing here in practice; were it to, the record's
  // memory would only be lost.
  if (setjmp(errors_.exit) != 0) return;
  library_.jpeg_destroy_compress(&record_);
}

}  // namespace tallowick
