#include "jpeg/bgr_input_probe.h"

#include <csetjmp>

namespace tallowick {
namespace {

// The library's error manager first, so that its address is the probe's.
struct ProbeErrors {
  jpeg_error_mgr manager;
  std::jmp_buf refused;
};

[[noreturn]] void Refuse(j_common_ptr common) {
  std::longjmp(reinterpret_cast<ProbeErrors*>(common->err)->refused, 1);
}

// Only the library's own frames lie between the jump and its target, and
// the objects it changes live in the caller's frame.
bool SetDefaults(const JpegLibrary& library, jpeg_compress_struct& compressor,
                 ProbeErrors& errors) {
  if (setjmp(errors.refused) != 0) return false;
  library.jpeg_set_defaults(&compressor);
  return true;
}

}  // namespace

bool AcceptsBgrRows(const JpegLibrary& library) {
  ProbeErrors errors{};
  jpeg_compress_struct compressor{};
  compressor.err = library.jpeg_std_error(&errors.manager);
  library.jpeg_CreateCompress(&compressor, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  errors.manager.error_exit = Refuse;
  compressor.input_components = 3;
  // A library without the extended colour spaces refuses this one.
  compressor.in_color_space = JCS_EXT_BGR;
  const bool accepted =
      SetDefaults(library, compressor, errors) && compressor.jpeg_color_space == JCS_YCbCr;
  library.jpeg_destroy_compress(&compressor);
  return accepted;
}

}  // namespace tallowick
