// Whether the loaded JPEG library takes rows of blue, green and red bytes as
// they are (libjpeg-turbo's extended input colour spaces), which spares the
// encoder a copy and a swap of every row.
#pragma once

#include "jpeg/jpeg_library.h"

namespace tallowick {

// Asks the library, with a compressor of its own whose errors come back here,
// unprinted, instead of ending the process. `library` has its entry points
// bound.
bool AcceptsBgrRows(const JpegLibrary& library);

}  // namespace tallowick
