// The JPEG library destination that writes a stream straight into an open
// file at its current position, in 64 KiB writes.
#pragma once

#include "common/output_file.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

// Makes `compressor` write into `file` from its next image on.
void InstallFileDestination(j_compress_ptr compressor, OutputFile& file);

}  // namespace tallowick
