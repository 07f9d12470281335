// The brightest light of HDR content as a file or its frames say it: the
// content light level (MaxCLL), or else the peak of the display it was
// mastered on.
#pragma once

#include <cstdint>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// In cd/m2, from the stream's side data (the container's own boxes or
// elements); 0 when it says neither.
uint32_t ContentPeakOfStream(const AVStream& stream);

// In cd/m2, from the frame's side data (a coded stream's own messages, as
// HEVC's SEI); 0 when it says neither.
uint32_t ContentPeakOfFrame(const AVFrame& frame);

}  // namespace tallowick
