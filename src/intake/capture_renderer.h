// The renderer at the end of the picture branch: takes uncompressed
// pictures in 24-bit RGB of one subtype, and unless told otherwise the YCbCr
// pictures of a decoder's own planes, and hands each, with its start time
// and duration and a reference that keeps its pixels, to the PictureSink on
// the streaming thread that delivered it.
#pragma once

#include <cstdint>

#include "common/pictures/bitmap_types.h"
#include "common/pictures/pixel_aspect.h"
#include "common/pictures/ycbcr_picture.h"
#include "common/sample_sinks.h"
#include "intake/graph/base_renderer.h"

namespace tallowick {

// {237F559B-5B34-4264-B488-6471FE820035}
inline constexpr Guid CLSID_CaptureRenderer = {
    0x237F559B, 0x5B34, 0x4264, {0xB4, 0x88, 0x64, 0x71, 0xFE, 0x82, 0x00, 0x35}};

class CaptureRenderer final : public BaseRenderer {
 public:
  explicit CaptureRenderer(PictureSink& pictures);

  // Marks the picture stream ended in every state, then the base behaviour.
  HRESULT EndOfStream() override;
  // Keeps the agreed format block's VideoInfoHeader and what the block
  // after it says; a format block too short for a VideoInfoHeader is
  // refused.
  HRESULT SetMediaType(const MediaType& type) override;
  // Times from the time stamps, else from the media times (frame numbers
  // times `frameDuration` under frame format); a sample with neither, or
  // without its pixels, is passed over. The duration is 0 where the stop
  // time is not known. Pictures of a YCbCr type go on as their planes, with
  // the brightest light of their content as the latest frame that said it
  // gave it, or else the format block.
  HRESULT DoRenderSample(MediaSample& sample) override;
  // E_INVALIDARG for another format type than FORMAT_VideoInfo; E_FAIL for
  // another major type than video, or a subtype other than
  // `requestedSubtype` and (with `takesYCbCr`) the YCbCr subtypes whose
  // format block carries colours the drawings take. The block of a
  // `requestedSubtype` type is not examined.
  HRESULT CheckMediaType(const MediaType& type) override;
  // For YCbCr planes, what the sink's drawing makes of the agreed
  // pictures' rows (`PictureSink::AreaColumnsOf`); 0 for 24-bit rows.
  HRESULT GetAreaColumns(int32_t* columns) override;

  // The format agreed at connection.
  VideoInfoHeader videoFormat{};
  // The shape of the agreed pictures' pixels as shown; square unless the
  // format block says otherwise.
  PixelAspect pixelAspect;
  // Whether the agreed pictures are YCbCr planes, and if so their format.
  bool planar = false;
  YCbCrFormat planarFormat;
  // The RGB subtype accepted.
  Guid requestedSubtype = MEDIASUBTYPE_RGB24;
  // The YCbCr subtypes are accepted too.
  bool takesYCbCr = true;
  // The graph uses TIME_FORMAT_FRAME: media times are frame numbers.
  bool frameFormat = false;
  // 100-ns units.
  int64_t frameDuration = 0;

 private:
  PictureSink& pictures_;
  // The content's brightest light as last said (cd/m2; 0: never said).
  uint32_t contentPeak_ = 0;
};

}  // namespace tallowick
