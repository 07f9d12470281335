/*
 * Settles whether a stream's pictures can be held as the decoder's own planes, and brings
 * differing frames to that form. The delivery is filled in from the stream's parameters; frames
 * are then measured against it, and the converter scales one into a new frame of the delivery's
 * size, format and range. A frame that states no range is taken to have the delivery's, in the
 * check and in the conversion alike.
 */
#include "intake/platform/decoder_planes.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace tallowick {

namespace {

// Players take pictures taller than standard definition for BT.709 when
// the stream does not say.
constexpr int kStandardDefinitionRows = 576;

// The YUVJ formats share the layout of their plain counterparts because they differ in range
// alone, which `RangeOf` reads from the format. On false, `layout` is left untouched.
bool LayoutOfFormat(int format, ChromaLayout* layout) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      *layout = ChromaLayout::yuv420;
      return true;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      *layout = ChromaLayout::yuv422;
      return true;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      *layout = ChromaLayout::yuv444;
      return true;
    case AV_PIX_FMT_NV12:
      *layout = ChromaLayout::nv12;
      return true;
    default:
      return false;
  }
}

bool JpegFormat(int format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
         format == AV_PIX_FMT_YUVJ444P;
}

// The range of pictures in `format` that say `range`; `otherwise` where
// they say none.
ColourRange RangeOf(int format, AVColorRange range, ColourRange otherwise) {
  // The format outweighs the stated range: a YUVJ420P picture marked AVCOL_RANGE_MPEG still counts
  // as full.
  if (JpegFormat(format) || range == AVCOL_RANGE_JPEG) return ColourRange::full;
  if (range == AVCOL_RANGE_MPEG) return ColourRange::limited;
  return otherwise;
}

}  // namespace

// The result is built aside and copied at the end, so `delivery` is unchanged when this returns
// false.
bool DecoderPlanesOf(const AVCodecParameters& parameters, int rotation, PictureDelivery* delivery) {
  PictureDelivery result;
  if (parameters.width <= 0 || parameters.height <= 0 ||
      !LayoutOfFormat(parameters.format, &result.layout))
    return false;
  switch (parameters.color_space) {
    case AVCOL_SPC_BT709:
      result.matrix = ColourMatrix::bt709;
      break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      result.matrix = ColourMatrix::bt601;
      break;
    // By height, 576 rows still give BT.601, while 720 give BT.709.
    case AVCOL_SPC_UNSPECIFIED:
    case AVCOL_SPC_RESERVED:
      result.matrix =
          parameters.height > kStandardDefinitionRows ? ColourMatrix::bt709 : ColourMatrix::bt601;
      break;
    default:
      return false;
  }
  result.range = RangeOf(parameters.format, parameters.color_range, ColourRange::limited);
  result.format = static_cast<AVPixelFormat>(parameters.format);
  result.width = parameters.width;
  result.height = parameters.height;
  result.rotation = rotation;
  result.planes = true;
  // With an alignment of 1 the rows have no padding: 1920 x 1080 in YUV420P takes 1920 x 1080 x 3
  // / 2 = 3110400 bytes.
  const int bytes = av_image_get_buffer_size(result.format, result.width, result.height, 1);
  if (bytes <= 0) return false;
  result.bytes = static_cast<size_t>(bytes);
  *delivery = result;
  return true;
}

bool FrameFitsPlanes(const AVFrame& frame, const PictureDelivery& delivery) {
  ChromaLayout layout = ChromaLayout::yuv420;
  // Layout and range are compared, not the format itself, so a YUVJ420P frame fits a full-range
  // YUV420P delivery. NV12 needs no third plane, as its second holds both chroma components.
  return frame.width == delivery.width && frame.height == delivery.height &&
         LayoutOfFormat(frame.format, &layout) && layout == delivery.layout &&
         RangeOf(frame.format, frame.color_range, delivery.range) == delivery.range &&
         frame.data[0] != nullptr && frame.data[1] != nullptr &&
         (layout == ChromaLayout::nv12 || frame.data[2] != nullptr);
}

bool PlaneConverter::PrepareScaler(const AVFrame& frame) {
  const bool fullRange =
      RangeOf(frame.format, frame.color_range, delivery_.range) == ColourRange::full;
  if (scaler_ && frame.width == scalerWidth_ && frame.height == scalerHeight_ &&
      frame.format == scalerFormat_ && fullRange == scalerFullRange_)
    return true;
  scaler_ = MakeScaler(frame, delivery_.width, delivery_.height, delivery_.format, SWS_BICUBIC);
  if (!scaler_) return false;
  // From the frame's range to the delivery's. A scaler that cannot take
  // them keeps its own: the picture still comes, its levels a little off.
  const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  // Both sides get the same coefficients, so only the range is converted, not the colour matrix.
  static_cast<void>(sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange, coefficients,
                                             delivery_.range == ColourRange::full, 0, 1 << 16,
                                             1 << 16));
  scalerWidth_ = frame.width;
  scalerHeight_ = frame.height;
  scalerFormat_ = frame.format;
  scalerFullRange_ = fullRange;
  return true;
}

FrameOwner PlaneConverter::Convert(const AVFrame& frame) {
  if (!PrepareScaler(frame)) return nullptr;
  FrameOwner converted(av_frame_alloc());
  if (!converted) return nullptr;
  converted->format = delivery_.format;
  converted->width = delivery_.width;
  converted->height = delivery_.height;
  // The buffers are allocated from the format and size set above, which must therefore come first.
  if (av_frame_get_buffer(converted.get(), 0) < 0 ||
      av_frame_copy_props(converted.get(), &frame) < 0 ||
      sws_scale_frame(scaler_.get(), converted.get(), &frame) < 0)
    return nullptr;
  return converted;
}

}  // namespace tallowick
