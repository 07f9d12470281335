// A media type: what flows over a pin connection. The major type, subtype,
// format type and format block describe it as the renderers read it; the
// fields after them tell the layer where the samples come from and how far
// they have been decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/bitmap_types.h"
#include "intake/platform/guid.h"

namespace tallowick {

struct ProbedFile;

struct MediaType {
  Guid majortype = GUID_NULL;
  Guid subtype = GUID_NULL;
  Guid formattype = GUID_NULL;
  // The format block, byte for byte: a VideoInfoHeader under
  // FORMAT_VideoInfo, a WaveFormatEx under FORMAT_WaveFormatEx.
  std::vector<uint8_t> format;

  // The file the samples come from, and which of its streams (-1: the whole
  // file's bytes).
  std::shared_ptr<const ProbedFile> source;
  int streamIndex = -1;
  // Decoded samples rather than the stream's packets; `avFormat` is then the
  // FFmpeg pixel or sample format they stand for (-1 when not yet known).
  bool decoded = false;
  int avFormat = -1;
  // Pictures turned as the file's display matrix asks.
  bool rotated = false;
};

MediaType VideoInfoType(const Guid& subtype, const VideoInfoHeader& header);
MediaType WaveFormatType(const Guid& subtype, const WaveFormatEx& format);

}  // namespace tallowick
