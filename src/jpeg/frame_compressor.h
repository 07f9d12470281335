// A JPEG compression record with its own error manager, created with the
// object and destroyed with it. The library's errors come back to the call
// that met them (jpeg_errors.h), so that the library never ends the process.
#pragma once

#include "jpeg/jpeg_errors.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

static_assert(JPEG_LIB_VERSION == 62, "the converter uses the version-62 interface");

class FrameCompressor {
 public:
  // The error manager (InstallJpegErrors), then jpeg_CreateCompress for
  // version 62 and the size of the compression record; an error of the
  // library there (a mismatch between caller and library, or no memory)
  // leaves the compressor failed. `library` is loaded and outlives the
  // compressor.
  explicit FrameCompressor(const JpegLibrary& library);
  // jpeg_destroy_compress; the destination and every pool go with it.
  ~FrameCompressor();
  // The library keeps pointers into the object: it stays where it was made.
  FrameCompressor(const FrameCompressor&) = delete;
  FrameCompressor& operator=(const FrameCompressor&) = delete;

  const JpegLibrary& library() const { return library_; }
  // The library's compression record.
  j_compress_ptr record() { return &record_; }
  jpeg_error_mgr& errorManager() { return errors_.manager; }
  // Where the library's errors come back to, for each function that calls
  // into the library with the record.
  JpegErrors& errors() { return errors_; }
  // Once the library has raised an error, in the creation or any call
  // after: the compressor takes no further call (the library may have been
  // left in the middle of an image), and is only destroyed.
  bool failed() const { return errors_.failed; }

 private:
  const JpegLibrary& library_;
  JpegErrors errors_{};
  jpeg_compress_struct record_{};
};

}  // namespace tallowick
