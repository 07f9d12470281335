#include "jpeg/bgr_input_probe.h"

#include <csetjmp>

#include "jpeg/jpeg_errors.h"

namespace tallowick {
namespace {

// A refusal is the answer, not a failure to tell.
void SayNothing(j_common_ptr) {}

// Only the library's own frames lie between the jump and its target, and
// the objects it changes live in the caller's frame.
bool DefaultsForBgrRows(const JpegLibrary& library, jpeg_compress_struct& compressor,
                        JpegErrors& errors) {
  if (setjmp(errors.exit) != 0) return false;
  library.jpeg_CreateCompress(&compressor, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  compressor.input_components = 3;
  // A library without the extended colour spaces refuses this one.
  compressor.in_color_space = JCS_EXT_BGR;
  library.jpeg_set_defaults(&compressor);
  return true;
}

}  // namespace

bool AcceptsBgrRows(const JpegLibrary& library) {
  JpegErrors errors{};
  jpeg_compress_struct compressor{};
  compressor.err = InstallJpegErrors(library, errors);
  errors.manager.output_message = SayNothing;
  const bool accepted =
      DefaultsForBgrRows(library, compressor, errors) && compressor.jpeg_color_space == JCS_YCbCr;
  // `accepted` is not changed after this point, so it holds after a jump.
  if (setjmp(errors.exit) == 0) library.jpeg_destroy_compress(&compressor);
  return accepted;
}

}  // namespace tallowick
