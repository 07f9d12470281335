// Compresses one 24-bit device-independent bitmap (blue-green-red rows padded
// to 4 bytes, bottom-up or top-down) into one complete JPEG stream through a
// compressor whose destination is installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pictures/frame_image.h"
#include "jpeg/frame_compressor.h"

namespace tallowick {

// `description` is a 24-byte BitmapRecord, a 40-byte BitmapInfoHeader or a
// 44-byte CanvasHeaderBlock, told apart by `descriptionSize`. True after a
// complete stream was written; false, with nothing written, when the
// description is refused or the compressor has failed before, and false
// when the library raises an error on the way (such as a write of the
// destination that fails), which leaves the compressor failed. A quality of
// 0 or below keeps the default tables.
// With `rowsReady` the picture may still be being drawn: each row is waited
// for just before the library takes it (top row first).
bool EncodeFrame(const void* description, size_t descriptionSize, FrameCompressor& compressor,
                 const uint8_t* pixels, int quality, RowReadiness* rowsReady = nullptr);

}  // namespace tallowick
