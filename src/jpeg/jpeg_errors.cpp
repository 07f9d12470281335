#include "jpeg/jpeg_errors.h"

#include "jpeg/library_warnings.h"

namespace tallowick {
namespace {

// The library's error, printed as its own error exit prints it (the message
// and a line break on standard error, or whatever `output_message` does),
// then back to the call that met it.
[[noreturn]] void ReturnToCaller(j_common_ptr common) {
  JpegErrors& errors = *reinterpret_cast<JpegErrors*>(common->err);
  errors.manager.output_message(common);
  errors.failed = true;
  errors.code = errors.manager.msg_code;
  std::longjmp(errors.exit, 1);
}

}  // namespace

jpeg_error_mgr* InstallJpegErrors(const JpegLibrary& library, JpegErrors& errors) {
  jpeg_error_mgr* manager = library.jpeg_std_error(&errors.manager);
  PrintEachWarningOnce(errors.manager);
  errors.manager.error_exit = ReturnToCaller;
  errors.failed = false;
  errors.code = 0;
  return manager;
}

}  // namespace tallowick
