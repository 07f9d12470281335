// Writes one still as its own JPEG file, with a compressor private to the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_identity.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

// True when the file at `path` was created and the stream written completely.
// When `inputFile` is given and `path` names that very file, the file is left
// untouched and the result is false.
bool WriteThumbnail(const std::string& path, const void* description, size_t descriptionSize,
                    const uint8_t* pixels, int quality, const JpegLibrary& library,
                    const FileIdentity* inputFile = nullptr);

}  // namespace tallowick
