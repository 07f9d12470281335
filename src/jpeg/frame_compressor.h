// A JPEG compression record with its own standard error manager, created
// with the object and destroyed with it.
#pragma once

#include "jpeg/jpeg_library.h"

namespace tallowick {

static_assert(JPEG_LIB_VERSION == 62, "the converter uses the version-62 interface");

class FrameCompressor {
 public:
  // jpeg_std_error on the error manager, whose warnings are then printed once
  // per run (PrintEachWarningOnce), then jpeg_CreateCompress for version 62
  // and the size of the compression record. A mismatch between caller and
  // library goes to the library's error exit, which prints its message and
  // ends the process. `library` is loaded and outlives the compressor.
  explicit FrameCompressor(const JpegLibrary& library);
  // jpeg_destroy_compress; the destination and every pool go with it.
  ~FrameCompressor();
  // The library keeps pointers into the object: it stays where it was made.
  FrameCompressor(const FrameCompressor&) = delete;
  FrameCompressor& operator=(const FrameCompressor&) = delete;

  const JpegLibrary& library() const { return library_; }
  // The library's compression record.
  j_compress_ptr record() { return &record_; }
  jpeg_error_mgr& errorManager() { return errorManager_; }

 private:
  const JpegLibrary& library_;
  jpeg_error_mgr errorManager_{};
  jpeg_compress_struct record_{};
};

}  // namespace tallowick
