// The JPEG library destination that writes a stream straight into an open
// file at its current position, in 64 KiB writes.
#pragma once

#include <cstddef>

#include "common/files/output_file.h"
#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

inline constexpr size_t fileDestinationBufferSize = 65536;

// Lives in the compressor's permanent pool and goes with the compressor.
struct FileDestination {
  jpeg_destination_mgr manager;  // first, so the library's pointer is ours
  OutputFile* file;
  JOCTET* buffer;  // from the image pool, made anew for every image
};

// Makes `compressor` write into `file` from its next image on; false for a
// compressor that has failed, and when an error of the library comes back
// here (jpeg_errors.h), which leaves it failed. A write that fails goes to
// the library's error exit (JERR_FILE_WRITE, the system's error kept by
// `file`), which prints the library's message and comes back to the call
// that encodes the image.
bool InstallFileDestination(FrameCompressor& compressor, OutputFile& file);

}  // namespace tallowick
