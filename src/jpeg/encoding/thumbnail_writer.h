// Writes one still as its own JPEG file, with a compressor private to the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/files/file_identity.h"
#include "common/files/output_file.h"
#include "common/status.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

// Creates (or replaces) the file at `path` and writes one JPEG stream of the
// picture into it, as EncodeFrame does. Ok when the file was created, the
// stream written completely and the file closed; otherwise the thumbnail not
// created, not written or not encoded, with the system's error where it gave
// one. When `inputFile` is given and `path` names that very file, the file is
// left untouched and it is not created. A refused description leaves an
// empty file, not written.
Status WriteThumbnail(const std::string& path, const void* description, size_t descriptionSize,
                      const uint8_t* pixels, int quality, const JpegLibrary& library,
                      const FileIdentity* inputFile = nullptr);
// Writes the stream as above into `file`, created empty by the caller, and
// closes it. Ok when the stream was written completely and the file closed;
// otherwise the thumbnail not written, or not encoded when the JPEG library
// raised an error (its message printed; the system's error where a write of
// the library's destination failed).
Status WriteThumbnail(OutputFile& file, const void* description, size_t descriptionSize,
                      const uint8_t* pixels, int quality, const JpegLibrary& library);

}  // namespace tallowick
