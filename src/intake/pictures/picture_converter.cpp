#include "intake/pictures/picture_converter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/threads/thread_budget.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace tallowick {

namespace {

constexpr int kPixelBytes = 3;  // turning is done on packed 24-bit rows only
// FFmpeg's scaler: its fast paths write whole blocks of this many pixels to every row: a row
// of another width is overrun by up to a block, into the next row's bytes.
constexpr int kScalerBlock = 16;

void KeepBuffer(void*, uint8_t*) {}

// `MakeScaler` with `threads` slice threads; `status` is FFmpeg's result of
// making it, negative when it could not be made.
ScalerOwner MakeScalerWith(const AVFrame& source, int width, int height, AVPixelFormat format,
                           int flags, int threads, int* status) {
  *status = AVERROR(ENOMEM);
  ScalerOwner scaler(sws_alloc_context());
  if (!scaler) return nullptr;
  SwsContext* context = scaler.get();
  for (const auto& [name, value] : {std::pair<const char*, int64_t>{"srcw", source.width},
                                    {"srch", source.height},
                                    {"src_format", source.format},
                                    {"dstw", width},
                                    {"dsth", height},
                                    {"dst_format", format},
                                    {"sws_flags", flags},
                                    {"threads", threads}}) {
    *status = av_opt_set_int(context, name, value, 0);
    if (*status < 0) return nullptr;
  }
  *status = sws_init_context(context, nullptr, nullptr);
  return *status < 0 ? nullptr : std::move(scaler);
}

}  // namespace

ScalerOwner MakeScaler(const AVFrame& source, int width, int height, AVPixelFormat format,
                       int flags) {
  // Slice threads that the system does not let start fail the scaler: it
  // is made again with half as many, down to none beside the calling
  // thread.
  for (int threads = RowBandThreads(height);; threads /= 2) {
    int status = 0;
    ScalerOwner scaler = MakeScalerWith(source, width, height, format, flags, threads, &status);
    if (scaler || status != AVERROR(EAGAIN) || threads <= 1) return scaler;
  }
}

bool PictureConverter::Convert(const AVFrame& frame, uint8_t* destination) {
  bool quarterTurn = delivery_.rotation == 90 || delivery_.rotation == 270;
  // The size before the turn.
  int width = quarterTurn ? delivery_.height : delivery_.width;
  int height = quarterTurn ? delivery_.width : delivery_.height;
  if (!PrepareScaler(frame, width, height)) return false;
  if (delivery_.rotation == 0) {
    return Scale(frame, destination, width, height, delivery_.rowAlignment, delivery_.bottomUp);
  }
  if (delivery_.rotation == 180) {
    // Upside down and mirrored: for bottom-up rows, the picture's rows top
    // first, each mirrored.
    if (!Scale(frame, destination, width, height, delivery_.rowAlignment, !delivery_.bottomUp)) {
      return false;
    }
    MirrorRows(destination, FFALIGN(width * kPixelBytes, delivery_.rowAlignment));
    return true;
  }
  upright_.resize(static_cast<size_t>(width) * height * kPixelBytes + slackBytes);
  if (!Scale(frame, upright_.data(), width, height, 1, false)) return false;
  TurnQuarter(upright_.data(), destination);
  return true;
}

bool PictureConverter::PrepareScaler(const AVFrame& frame, int width, int height) {
  if (!scaler_ || frame.width != scalerWidth_ || frame.height != scalerHeight_ ||
      frame.format != scalerFormat_) {
    scaler_ = MakeScaler(frame, width, height, delivery_.format, SWS_BILINEAR);
    scalerWidth_ = frame.width;
    scalerHeight_ = frame.height;
    scalerFormat_ = frame.format;
    scalerColourSpace_ = -1;
    if (!scaler_) return false;
  }
  if (frame.colorspace != scalerColourSpace_ || frame.color_range != scalerRange_) {
    // The frame's own colour matrix and range, as the ffmpeg tool applies
    // them. A scaler that cannot take them keeps its default matrix: the
    // pictures still come, their colours a little off.
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    static_cast<void>(sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(frame.colorspace),
                                               fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 0, 0,
                                               1 << 16, 1 << 16));
    scalerColourSpace_ = frame.colorspace;
    scalerRange_ = frame.color_range;
  }
  return true;
}

bool PictureConverter::Scale(const AVFrame& frame, uint8_t* destination, int width, int height,
                             int rowAlignment, bool flip) {
  uint8_t* planes[4] = {};
  int linesizes[4] = {};
  if (width % kScalerBlock == 0 || av_pix_fmt_count_planes(delivery_.format) != 1) {
    int bytes = av_image_fill_arrays(planes, linesizes, destination, delivery_.format, width,
                                     height, rowAlignment);
    if (bytes < 0) return false;
    return ScaleInto(frame, planes, linesizes, static_cast<size_t>(bytes), width, height, flip);
  }
  // Rows that the scaler would overrun, into a row written before (rows
  // bottom-up) or by another slice thread: made in rows with room for whole
  // blocks, then copied.
  const int rowBytes = av_image_get_linesize(delivery_.format, width, 0);
  const int roomyStride = av_image_get_linesize(delivery_.format, FFALIGN(width, kScalerBlock), 0);
  if (rowBytes <= 0 || roomyStride <= 0) return false;
  roomy_.resize(static_cast<size_t>(roomyStride) * height + slackBytes);
  planes[0] = roomy_.data();
  linesizes[0] = roomyStride;
  if (!ScaleInto(frame, planes, linesizes, roomy_.size(), width, height, flip)) return false;
  const int stride = FFALIGN(rowBytes, rowAlignment);
  for (int row = 0; row < height; ++row) {
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * stride;
    std::memcpy(out, roomy_.data() + static_cast<ptrdiff_t>(row) * roomyStride, rowBytes);
    std::memset(out + rowBytes, 0, static_cast<size_t>(stride - rowBytes));
  }
  return true;
}

bool PictureConverter::ScaleInto(const AVFrame& frame, uint8_t* const planes[4],
                                 const int linesizes[4], size_t bytes, int width, int height,
                                 bool flip) {
  AVFrame* target = target_.get();
  av_frame_unref(target);
  target->width = width;
  target->height = height;
  target->format = delivery_.format;
  for (int plane = 0; plane < 4; ++plane) {
    target->data[plane] = planes[plane];
    target->linesize[plane] = linesizes[plane];
  }
  if (flip) {
    // Bottom-up rows: the scaler writes the top row last in memory.
    target->data[0] += static_cast<ptrdiff_t>(target->linesize[0]) * (height - 1);
    target->linesize[0] = -target->linesize[0];
  }
  // The scaler takes a reference to the buffer; the memory stays the
  // caller's.
  target->buf[0] = av_buffer_create(planes[0], bytes, &KeepBuffer, nullptr, 0);
  if (target->buf[0] == nullptr) return false;
  bool scaled = sws_scale_frame(scaler_.get(), target, &frame) >= 0;
  av_frame_unref(target);
  return scaled;
}

void PictureConverter::MirrorRows(uint8_t* picture, int stride) const {
  for (int row = 0; row < delivery_.height; ++row) {
    uint8_t* left = picture + static_cast<ptrdiff_t>(row) * stride;
    uint8_t* right = left + (delivery_.width - 1) * kPixelBytes;
    for (; left < right; left += kPixelBytes, right -= kPixelBytes) {
      std::swap_ranges(left, left + kPixelBytes, right);
    }
  }
}

void PictureConverter::TurnQuarter(const uint8_t* upright, uint8_t* destination) const {
  // The upright picture is delivery.height wide and delivery.width high.
  int uprightWidth = delivery_.height;
  int uprightHeight = delivery_.width;
  int uprightStride = uprightWidth * kPixelBytes;
  int stride = FFALIGN(delivery_.width * kPixelBytes, delivery_.rowAlignment);
  bool clockwise = delivery_.rotation == 90;
  for (int y = 0; y < delivery_.height; ++y) {
    int row = delivery_.bottomUp ? delivery_.height - 1 - y : y;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * stride;
    for (int x = 0; x < delivery_.width; ++x, out += kPixelBytes) {
      // Clockwise, the turned picture's top-left pixel is the upright one's
      // bottom-left; counter-clockwise, its top-right.
      int sourceX = clockwise ? y : uprightWidth - 1 - y;
      int sourceY = clockwise ? uprightHeight - 1 - x : x;
      std::memcpy(out,
                  upright + static_cast<ptrdiff_t>(sourceY) * uprightStride + sourceX * kPixelBytes,
                  kPixelBytes);
    }
  }
}

}  // namespace tallowick
