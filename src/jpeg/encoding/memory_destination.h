// The JPEG library destination that gathers a stream in memory, in a block
// that grows as the stream does.
#pragma once

#include <cstddef>

#include "common/encoded_stream.h"
#include "jpeg/jpeg_library.h"

namespace tallowick {

// The block a stream starts in when it has none yet; larger streams double
// it as they go.
inline constexpr size_t memoryDestinationFirstBlock = 65536;

// Makes `compressor` write its next image into `stream`, which then holds
// that image's whole stream and nothing else. `stream` must outlive the
// image. The record lives in the compressor's permanent pool and goes with
// the compressor; installing again only points it at another stream.
void InstallMemoryDestination(j_compress_ptr compressor, EncodedStream& stream);

// Whether the stream of the image just finished lacks bytes because its
// block could not grow; the library went on undisturbed, its further bytes
// dropped.
bool MemoryDestinationFellShort(j_compress_ptr compressor);

}  // namespace tallowick
