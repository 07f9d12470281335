#include "intake/platform/picture_converter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace tallowick {

namespace {

constexpr int kPixelBytes = 3;  // turning is done on packed 24-bit rows only
// The scaler may write a few pixels past the end of a row.
constexpr size_t kScalerSlack = 64;

}  // namespace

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
  upright_.resize(static_cast<size_t>(width) * height * kPixelBytes + kScalerSlack);
  if (!Scale(frame, upright_.data(), width, height, 1, false)) return false;
  TurnQuarter(upright_.data(), destination);
  return true;
}

bool PictureConverter::PrepareScaler(const AVFrame& frame, int width, int height) {
  SwsContext* scaler = sws_getCachedContext(
      scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
      height, delivery_.format, SWS_BILINEAR, nullptr, nullptr, nullptr);
  scaler_.reset(scaler);
  if (scaler == nullptr) return false;
  if (frame.colorspace != scalerColourSpace_ || frame.color_range != scalerRange_) {
    // The frame's own colour matrix and range, as the ffmpeg tool applies
    // them; a scaler that cannot take them keeps its defaults.
    int* inverse = nullptr;
    int sourceRange = 0;
    int* table = nullptr;
    int destinationRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &destinationRange,
                                 &brightness, &contrast, &saturation) >= 0) {
      const int* coefficients = sws_getCoefficients(frame.colorspace);
      sourceRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : sourceRange;
      sws_setColorspaceDetails(scaler, coefficients, sourceRange, table, destinationRange,
                               brightness, contrast, saturation);
    }
    scalerColourSpace_ = frame.colorspace;
    scalerRange_ = frame.color_range;
  }
  return true;
}

bool PictureConverter::Scale(const AVFrame& frame, uint8_t* destination, int width, int height,
                             int rowAlignment, bool flip) {
  uint8_t* planes[4] = {};
  int strides[4] = {};
  if (av_image_fill_arrays(planes, strides, destination, delivery_.format, width, height,
                           rowAlignment) < 0) {
    return false;
  }
  if (flip) {
    // Bottom-up rows: the scaler writes the top row last in memory.
    planes[0] += static_cast<ptrdiff_t>(strides[0]) * (height - 1);
    strides[0] = -strides[0];
  }
  return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) > 0;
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
