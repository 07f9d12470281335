// The JPEG library destination that writes a stream straight into an open
// file at its current position, in 64 KiB writes.
#pragma once

#include <cstddef>

#include "common/files/output_file.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

inline constexpr size_t fileDestinationBufferSize = 65536;

// Lives in the compressor's permanent pool and goes with the compressor.
struct FileDestination {
  jpeg_destination_mgr manager;  // first, so the library's pointer is ours
  OutputFile* file;
  JOCTET* buffer;  // from the image pool, made anew for every image
};

// Makes `compressor` write into `file` from its next image on. A write that
// fails ends the process through the library's error exit.
void InstallFileDestination(j_compress_ptr compressor, OutputFile& file);

}  // namespace tallowick
