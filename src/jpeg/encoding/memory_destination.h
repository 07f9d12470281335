// The JPEG library destination that gathers a stream in memory, in a block
// that grows as the stream does.
#pragma once

#include <cstddef>

#include "common/encoded_stream.h"
#include "jpeg/frame_compressor.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

// The block a stream starts in when it has none yet; larger streams double
// it as they go.
inline constexpr size_t memoryDestinationFirstBlock = 65536;

// Makes `compressor` write its next image into `stream`, which then holds
// that image's whole stream and nothing else. `stream` must outlive the
// image. The record lives in the compressor's permanent pool and goes with
// the compressor; installing again only points it at another stream. False
// for a compressor that has failed, and when an error of the library comes
// back here (jpeg_errors.h), which leaves it failed.
bool InstallMemoryDestination(FrameCompressor& compressor, EncodedStream& stream);

// After an image of a compressor with the memory destination installed:
// whether the image's stream lacks bytes because its block could not grow;
// the library went on undisturbed, its further bytes dropped.
bool MemoryDestinationFellShort(FrameCompressor& compressor);

}  // namespace tallowick
