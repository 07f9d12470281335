// The error manager of every compressor of the converter: the library's
// standard one, whose warnings are printed once per run and whose errors
// come back to the call that met them instead of ending the process, as
// libjpeg-turbo's own TurboJPEG layer has them come back. Each function that
// calls into the library with a compressor sets `exit` with setjmp before
// its first call there (jpeg_std_error, which takes no compressor, raises
// nothing); an error prints the library's message on standard error as the
// library's own error exit does, and jumps back there.
//
// Between the setjmp and the library's calls only objects that need no
// destructor may live, in the frame of the function that set it and in the
// destinations' callbacks, and what changes there is not read after the
// jump: the function only gives its failure. A compressor the library
// failed in takes no further image and is only destroyed
// (jpeg_destroy_compress is safe in any state).
#pragma once

#include <csetjmp>

#include "jpeg/jpeg_library.h"

namespace tallowick {

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer is ours
  std::jmp_buf exit;
  // Whether the library has raised an error, and the error's code (its
  // msg_code, such as JERR_FILE_WRITE or JERR_OUT_OF_MEMORY).
  bool failed;
  int code;
};

// Fills in `errors` as the library's standard manager (jpeg_std_error)
// whose warnings are printed once per run (PrintEachWarningOnce) and whose
// error exit returns to `errors.exit`, and gives the manager to set as the
// compressor's `err`.
jpeg_error_mgr* InstallJpegErrors(const JpegLibrary& library, JpegErrors& errors);

}  // namespace tallowick
