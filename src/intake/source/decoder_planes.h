// Pictures handed on in the decoder's own YCbCr planes of 8, 10 or 12 bits:
// which streams qualify (of a decoded format in picture_format's table), the
// format their pictures go on in, and the conversion of a frame that comes
// in another format, size or range than the one agreed.
#pragma once

#include <cstdint>

#include "intake/decoding/reduced_decoding.h"
#include "intake/pictures/picture_converter.h"
#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// The delivery of a stream's pictures in the decoder's own planes, from the
// stream's parameters (the decoder's format, size and colours as probed),
// the clockwise turn that shows them upright and the content's brightest
// light as the file says it (cd/m2, 0 for not said). False when the format
// is not planar 4:2:0, 4:2:2 or 4:4:4 of 8, 10 or 12 bits, or semi-planar
// 4:2:0 of 8 bits (NV12) or 10 (P010), or the colour matrix is none of
// BT.601, BT.709 and BT.2020 (non-constant luminance). Where the stream
// names no matrix it is read as players read it: BT.2020 for HDR pictures
// (PQ or HLG) and those of BT.2020 primaries, otherwise BT.709 above 576
// rows and BT.601 up to that. The primaries are BT.2020 where the stream
// names them, or names none and has the BT.2020 matrix; all others are shown
// as they are. PQ and HLG are as named, every other transfer SDR. The JPEG
// formats (yuvj...) and streams that say so are full range, all others
// limited. The planes are those the decoder makes with `reduced`.
bool DecoderPlanesOf(const AVCodecParameters& parameters, int rotation, uint32_t contentPeak,
                     PictureDelivery* delivery, const ReducedDecoding& reduced = {});

// Whether `frame` can be handed on as it is: planes of the delivery's
// layout, samples, size and range (a frame that names no range is taken to
// have the delivery's). Its other colours are not looked at: it is read with
// the delivery's.
bool FrameFitsPlanes(const AVFrame& frame, const PictureDelivery& delivery);
// Whether `frame`, a picture whose rows were narrowed, can be handed on as
// it is: planes of `narrowedFormat` (that of the delivery's format
// narrowed), fewer columns than the delivery's, its rows and range.
bool NarrowedFrameFits(const AVFrame& frame, const PictureDelivery& delivery,
                       AVPixelFormat narrowedFormat);

// Brings frames that do not fit a planes delivery to it with libswscale.
class PlaneConverter {
 public:
  explicit PlaneConverter(const PictureDelivery& delivery) : delivery_(delivery) {}

  // A new frame of the delivery's format and size holding `frame`'s
  // picture, brought from its own range to the delivery's, with `frame`'s
  // times; null when FFmpeg cannot make it. Each is made afresh, since the
  // sample that holds it may be kept past its delivery; only frames that do
  // not fit come here.
  FrameOwner Convert(const AVFrame& frame);

 private:
  bool PrepareScaler(const AVFrame& frame);

  PictureDelivery delivery_;
  ScalerOwner scaler_;
  int scalerWidth_ = 0;
  int scalerHeight_ = 0;
  int scalerFormat_ = -1;
  bool scalerFullRange_ = false;
};

}  // namespace tallowick
