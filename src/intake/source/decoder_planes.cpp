/*
 * Settles from a stream's parameters whether its pictures can go on in the decoder's own planes,
 * and in which format, then holds each frame against that agreement. DecoderPlanesOf fills the
 * delivery; FrameFitsPlanes and NarrowedFrameFits test frames against it, and PlaneConverter
 * rescales a frame to it with libswscale. All of them judge the range through RangeOf, so that
 * stream and frames are read by the same rule.
 */
#include "intake/source/decoder_planes.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "intake/source/picture_format.h"

namespace tallowick {

namespace {

// Players take pictures taller than standard definition for BT.709 when
// the stream does not say.
constexpr int kStandardDefinitionRows = 576;

bool JpegFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P;
}

// The range of pictures in `format` that say `range`; `otherwise` where
// they say none.
ColourRange RangeOf(int format, AVColorRange range, ColourRange otherwise) {
  // The format outranks the stated range: a yuvj420p picture marked as MPEG range still counts as
  // full.
  if (JpegFormat(format) || range == AVCOL_RANGE_JPEG) return ColourRange::full;
  if (range == AVCOL_RANGE_MPEG) return ColourRange::limited;
  return otherwise;
}

// Only these two values leave the matrix open to a guess. Any other that ColoursOf has no case
// for, such as constant-luminance BT.2020, makes it refuse the stream.
bool Unnamed(AVColorSpace matrix) {
  return matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RESERVED;
}

// The colours of a stream's pictures as its parameters name them, with the
// guesses players make where they name none; false for a matrix the
// drawings do not take.
bool ColoursOf(const AVCodecParameters& parameters, YCbCrColours* colours) {
  const AVColorTransferCharacteristic trc = parameters.color_trc;
  colours->transfer = trc == AVCOL_TRC_SMPTE2084      ? TransferFunction::pq
                      : trc == AVCOL_TRC_ARIB_STD_B67 ? TransferFunction::hlg
                                                      : TransferFunction::sdr;
  // HDR pictures, and those that name BT.2020 primaries, come in BT.2020.
  const bool wide =
      colours->transfer != TransferFunction::sdr || parameters.color_primaries == AVCOL_PRI_BT2020;
  switch (parameters.color_space) {
    case AVCOL_SPC_BT709:
      colours->matrix = ColourMatrix::bt709;
      break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      colours->matrix = ColourMatrix::bt601;
      break;
    case AVCOL_SPC_BT2020_NCL:
      colours->matrix = ColourMatrix::bt2020;
      break;
    default:
      if (!Unnamed(parameters.color_space)) return false;
      // The height is the stream's own, before any reduced decoding, so decoding 1080 rows at a
      // smaller size still gives BT.709.
      colours->matrix = wide                                          ? ColourMatrix::bt2020
                        : parameters.height > kStandardDefinitionRows ? ColourMatrix::bt709
                                                                      : ColourMatrix::bt601;
      break;
  }
  const bool unnamedPrimaries = parameters.color_primaries == AVCOL_PRI_UNSPECIFIED ||
                                parameters.color_primaries == AVCOL_PRI_RESERVED ||
                                parameters.color_primaries == AVCOL_PRI_RESERVED0;
  // Needs the matrix settled above: an HDR stream that names neither matrix nor primaries gets the
  // BT.2020 matrix first and from it the BT.2020 primaries. BT.709 primaries named beside a
  // BT.2020 matrix stay BT.709.
  colours->primaries = parameters.color_primaries == AVCOL_PRI_BT2020 ||
                               (unnamedPrimaries && colours->matrix == ColourMatrix::bt2020)
                           ? ColourPrimaries::bt2020
                           : ColourPrimaries::bt709;
  return true;
}

}  // namespace

// Everything is gathered in a local result and copied out at the end, so `delivery` is left
// untouched when the answer is false.
bool DecoderPlanesOf(const AVCodecParameters& parameters, int rotation, uint32_t contentPeak,
                     PictureDelivery* delivery, const ReducedDecoding& reduced) {
  PictureDelivery result;
  YCbCrFormat& planes = result.planesFormat;
  if (parameters.width <= 0 || parameters.height <= 0 ||
      !PlanesStorageOf(parameters.format, &planes.storage) ||
      !ColoursOf(parameters, &planes.colours))
    return false;
  planes.colours.range = RangeOf(parameters.format, parameters.color_range, ColourRange::limited);
  planes.clockwiseTurn = rotation;
  planes.contentPeak = contentPeak;
  result.format = static_cast<AVPixelFormat>(parameters.format);
  result.width = ReducedSide(parameters.width, reduced.lowres);
  result.height = ReducedSide(parameters.height, reduced.lowres);
  result.planes = true;
  result.decoding = reduced;
  // Counted without padding between rows (alignment 1) and at the reduced size: 1920x1080 in
  // yuv420p takes 3110400 bytes, in P010 twice that.
  const int bytes = av_image_get_buffer_size(result.format, result.width, result.height, 1);
  if (bytes <= 0) return false;
  result.bytes = static_cast<size_t>(bytes);
  *delivery = result;
  return true;
}

bool FrameFitsPlanes(const AVFrame& frame, const PictureDelivery& delivery) {
  const ColourRange range = delivery.planesFormat.colours.range;
  YCbCrStorage planes;
  // Storage is compared rather than the pixel format, so a yuvj420p frame fits a yuv420p delivery
  // of full range. NV12 and P010 keep both chroma channels in the second plane, hence no third is
  // asked of them.
  return frame.width == delivery.width && frame.height == delivery.height &&
         PlanesStorageOf(frame.format, &planes) && planes == delivery.planesFormat.storage &&
         RangeOf(frame.format, frame.color_range, range) == range && frame.data[0] != nullptr &&
         frame.data[1] != nullptr &&
         (planes.layout == ChromaLayout::nv12 || frame.data[2] != nullptr);
}

bool NarrowedFrameFits(const AVFrame& frame, const PictureDelivery& delivery,
                       AVPixelFormat narrowedFormat) {
  const ColourRange range = delivery.planesFormat.colours.range;
  // AV_PIX_FMT_NONE is ruled out first because a frame without a format carries the same value and
  // would match it. The width must be strictly smaller, and all three planes are required, so
  // interleaved chroma does not pass here.
  return narrowedFormat != AV_PIX_FMT_NONE && frame.format == narrowedFormat && frame.width > 0 &&
         frame.width < delivery.width && frame.height == delivery.height &&
         RangeOf(frame.format, frame.color_range, range) == range && frame.data[0] != nullptr &&
         frame.data[1] != nullptr && frame.data[2] != nullptr;
}

// Keeps the scaler as long as size, format and range of the frames stay the same, and makes a new
// one when any of them changes. The range is part of the key because it is set into the scaler
// below.
bool PlaneConverter::PrepareScaler(const AVFrame& frame) {
  const ColourRange range = delivery_.planesFormat.colours.range;
  const bool fullRange = RangeOf(frame.format, frame.color_range, range) == ColourRange::full;
  if (scaler_ && frame.width == scalerWidth_ && frame.height == scalerHeight_ &&
      frame.format == scalerFormat_ && fullRange == scalerFullRange_)
    return true;
  scaler_ = MakeScaler(frame, delivery_.width, delivery_.height, delivery_.format, SWS_BICUBIC);
  // The remembered values are written only after this check; with scaler_ empty the next frame
  // tries again whatever they say.
  if (!scaler_) return false;
  // From the frame's range to the delivery's. A scaler that cannot take
  // them keeps its own: the picture still comes, its levels a little off.
  const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  // The same coefficients on both sides leave the matrix alone, so only the range is changed; the
  // last three values are neutral brightness, contrast and saturation.
  static_cast<void>(sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, coefficients,
                                             range == ColourRange::full, 0, 1 << 16, 1 << 16));
  scalerWidth_ = frame.width;
  scalerHeight_ = frame.height;
  scalerFormat_ = frame.format;
  scalerFullRange_ = fullRange;
  return true;
}

// Format and size must be set before av_frame_get_buffer, which works out the planes from them. On
// any failure the owner frees the half-made frame.
FrameOwner PlaneConverter::Convert(const AVFrame& frame) {
  if (!PrepareScaler(frame)) return nullptr;
  FrameOwner converted(av_frame_alloc());
  if (!converted) return nullptr;
  converted->format = delivery_.format;
  converted->width = delivery_.width;
  converted->height = delivery_.height;
  if (av_frame_get_buffer(converted.get(), 0) < 0 ||
      av_frame_copy_props(converted.get(), &frame) < 0 ||
      sws_scale_frame(scaler_.get(), converted.get(), &frame) < 0)
    return nullptr;
  return converted;
}

}  // namespace tallowick
