// A media type: what flows over a pin connection, as the renderers read it:
// the major type, the subtype, the format type and the format block.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pictures/bitmap_types.h"
#include "intake/graph/guid.h"

namespace tallowick {

struct MediaType {
  Guid majortype = GUID_NULL;
  Guid subtype = GUID_NULL;
  Guid formattype = GUID_NULL;
  // The format block, byte for byte: a VideoInfoHeader under
  // FORMAT_VideoInfo, a WaveFormatEx under FORMAT_WaveFormatEx.
  std::vector<uint8_t> format;
};

MediaType VideoInfoType(const Guid& subtype, const VideoInfoHeader& header);
MediaType WaveFormatType(const Guid& subtype, const WaveFormatEx& format);

}  // namespace tallowick
