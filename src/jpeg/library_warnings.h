// The JPEG library's warnings, each distinct text printed once in a run
// however many pictures and compressors raise it.
#pragma once

#include "jpeg/jpeg_library.h"

namespace tallowick {

// Takes over the message output of `errorManager`, a standard error manager
// filled in by jpeg_std_error. Every message that the library would show
// there, a warning or a trace message up to the trace level, is printed on
// standard error as the library prints it (the formatted text and a line
// break), but only the first time its text comes up in this run, from
// whichever compressor. Warnings are still counted in num_warnings. The way
// an error's message is printed stays the library's own (jpeg_errors.h).
void PrintEachWarningOnce(jpeg_error_mgr& errorManager);

// A new run begins: every warning text may be printed once more.
void ForgetPrintedWarnings();

}  // namespace tallowick
