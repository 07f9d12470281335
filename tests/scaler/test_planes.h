// YCbCr pictures for the tests of the plane drawings, laid out as decoders
// give them (rows padded, the padding filled so that reading it shows; bytes,
// or 16-bit words for more than 8 bits), the quarter turn done the plain way,
// and the definition of the smoothing worked out by brute force in doubles.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scaler/planar_drawing/planar_picture.h"

namespace tallowick::testing {

// One plane of samples: a w x h picture of its own.
struct Plane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> values;  // top row first, no padding

  uint16_t At(int32_t x, int32_t y) const {
    return values[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The sample at (x, y) of a plane.
using SampleFunction = std::function<uint16_t(int32_t x, int32_t y)>;

inline Plane MakePlane(int32_t width, int32_t height, const SampleFunction& sample) {
  Plane plane{width, height, {}};
  plane.values.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) plane.values.push_back(sample(x, y));
  return plane;
}

// Where shown (x, y) of a picture turned clockwise by `turn` lies in the
// picture as stored, `width` x `height`.
inline void StoredFromShown(int32_t turn, int32_t width, int32_t height, int32_t x, int32_t y,
                            int32_t& storedX, int32_t& storedY) {
  switch (turn) {
    case 90:
      storedX = y;
      storedY = height - 1 - x;
      break;
    case 180:
      storedX = width - 1 - x;
      storedY = height - 1 - y;
      break;
    case 270:
      storedX = width - 1 - y;
      storedY = x;
      break;
    default:
      storedX = x;
      storedY = y;
      break;
  }
}

// The plane as shown after a clockwise turn by `turn`.
inline Plane TurnPlane(const Plane& plane, int32_t turn) {
  const bool quarter = turn == 90 || turn == 270;
  return MakePlane(quarter ? plane.height : plane.width, quarter ? plane.width : plane.height,
                   [&](int32_t x, int32_t y) {
                     int32_t storedX = 0, storedY = 0;
                     StoredFromShown(turn, plane.width, plane.height, x, y, storedX, storedY);
                     return plane.At(storedX, storedY);
                   });
}

// How the samples of a picture are stored: bytes (8 bits), or 16-bit words
// of 10 or 12 bits, at the bottom of each word or (`highBits`) at its top.
struct SampleKind {
  int32_t bits;
  bool highBits;
  const char* name;
};

inline const SampleKind eightBits{8, false, "8 bits"};
inline const SampleKind deepSamples[] = {
    {10, false, "10 bits"}, {12, false, "12 bits"}, {10, true, "10 bits at the top"}};

// A decoded picture's planes in memory, with rows `padding` samples longer
// than they need.
class TestPlanes {
 public:
  TestPlanes(ChromaLayout layout, const Plane& luma, const Plane& cb, const Plane& cr,
             int32_t padding = 13, SampleKind samples = eightBits)
      : layout_(layout), samples_(samples), width_(luma.width), height_(luma.height) {
    lumaStride_ = luma.width + padding;
    Store(luma, 1, 0, lumaStride_, luma_);
    if (layout == ChromaLayout::nv12) {
      cbStride_ = 2 * cb.width + padding;
      Store(cb, 2, 0, cbStride_, cb_);
      Store(cr, 2, 1, cbStride_, cb_);
    } else {
      cbStride_ = cb.width + padding;
      crStride_ = cr.width + padding;
      Store(cb, 1, 0, cbStride_, cb_);
      Store(cr, 1, 0, crStride_, cr_);
    }
  }

  PlanarPicture View(ColourMatrix matrix, ColourRange range, int32_t turn) const {
    const ptrdiff_t sampleBytes = samples_.bits > 8 ? 2 : 1;
    PlanarPicture picture;
    picture.luma = luma_.data();
    picture.lumaStride = lumaStride_ * sampleBytes;
    picture.cb = cb_.data();
    picture.cbStride = cbStride_ * sampleBytes;
    if (layout_ != ChromaLayout::nv12) {
      picture.cr = cr_.data();
      picture.crStride = crStride_ * sampleBytes;
    }
    picture.width = width_;
    picture.height = height_;
    picture.format.storage.layout = layout_;
    picture.format.storage.sampleBits = samples_.bits;
    picture.format.storage.highBits = samples_.highBits;
    picture.format.colours.matrix = matrix;
    picture.format.colours.range = range;
    picture.format.clockwiseTurn = turn;
    return picture;
  }

 private:
  // The bytes of a plane, aligned for words.
  class Bytes {
   public:
    void Resize(size_t bytes, uint8_t fill) {
      words_.assign((bytes + 1) / 2, static_cast<uint16_t>(fill * 0x101));
    }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words_.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words_.data()); }

   private:
    std::vector<uint16_t> words_;
  };

  // `plane` into `bytes`, every `step`th sample from `first` along each row.
  void Store(const Plane& plane, int32_t step, int32_t first, ptrdiff_t stride,
             Bytes& bytes) const {
    const size_t samples = static_cast<size_t>(stride) * static_cast<size_t>(plane.height);
    const bool words = samples_.bits > 8;
    // The first channel of a plane makes it; an interleaved second joins it.
    if (first == 0) bytes.Resize(samples * (words ? 2 : 1), 0xEE);
    for (int32_t y = 0; y < plane.height; ++y)
      for (int32_t x = 0; x < plane.width; ++x) {
        const size_t at = static_cast<size_t>(y * stride + step * x + first);
        const uint16_t value = plane.At(x, y);
        if (words) {
          const uint16_t word =
              static_cast<uint16_t>(samples_.highBits ? value << (16 - samples_.bits) : value);
          std::memcpy(bytes.data() + 2 * at, &word, sizeof(word));
        } else {
          bytes.data()[at] = static_cast<uint8_t>(value);
        }
      }
  }

  ChromaLayout layout_;
  SampleKind samples_;
  int32_t width_, height_;
  ptrdiff_t lumaStride_ = 0, cbStride_ = 0, crStride_ = 0;
  Bytes luma_, cb_, cr_;
};

// The chroma planes' size for a luma plane of width x height.
inline void ChromaSize(ChromaLayout layout, int32_t width, int32_t height, int32_t& chromaWidth,
                       int32_t& chromaHeight) {
  chromaWidth =
      layout == ChromaLayout::yuv444 || layout == ChromaLayout::yuv440 ? width : (width + 1) / 2;
  chromaHeight = layout == ChromaLayout::yuv420 || layout == ChromaLayout::nv12 ||
                         layout == ChromaLayout::yuv440
                     ? (height + 1) / 2
                     : height;
}

// Unrelated values everywhere, so that an average shows every sample: of 8
// bits, or of `bits`.
inline uint16_t NoiseSample(int32_t x, int32_t y, uint32_t seed, int32_t bits = 8) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<uint16_t>(h & ((1u << bits) - 1));
}

// The exact area average of `plane` over canvas pixel (X, Y) of a W x H
// canvas: [X x w / W, (X + 1) x w / W) by [Y x h / H, (Y + 1) x h / H), in
// its samples' own units.
inline double AreaAverage(const Plane& plane, int32_t canvasWidth, int32_t canvasHeight, int32_t X,
                          int32_t Y) {
  const int64_t w = plane.width, h = plane.height;
  const int64_t left = int64_t{X} * w, right = left + w;
  const int64_t top = int64_t{Y} * h, bottom = top + h;
  int64_t sum = 0;
  for (int64_t y = top / canvasHeight; y * canvasHeight < bottom; ++y) {
    const int64_t overlapY =
        std::min(bottom, (y + 1) * canvasHeight) - std::max(top, y * canvasHeight);
    for (int64_t x = left / canvasWidth; x * canvasWidth < right; ++x) {
      const int64_t overlapX =
          std::min(right, (x + 1) * canvasWidth) - std::max(left, x * canvasWidth);
      sum += overlapX * overlapY * plane.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
  }
  return static_cast<double>(sum) / static_cast<double>(w * h);
}

// A colour matrix with a range, and its name.
struct Colours {
  ColourMatrix matrix;
  ColourRange range;
  const char* name;
};

// Every matrix with every range.
inline const Colours allColours[] = {
    {ColourMatrix::bt601, ColourRange::limited, "BT.601 limited"},
    {ColourMatrix::bt709, ColourRange::full, "BT.709 full"},
    {ColourMatrix::bt709, ColourRange::limited, "BT.709 limited"},
    {ColourMatrix::bt601, ColourRange::full, "BT.601 full"},
    {ColourMatrix::bt2020, ColourRange::limited, "BT.2020 limited"},
    {ColourMatrix::bt2020, ColourRange::full, "BT.2020 full"}};

// Blue, green and red of Y, Cb, Cr (levels), before rounding and clipping.
struct ExactColour {
  double blue, green, red;
};

// Y, Cb and Cr are levels of the 8-bit scale; for samples of more bits, the
// samples divided by 2^(bits - 8), full range then reaching to
// (2^bits - 1) / 2^(bits - 8).
inline ExactColour ToBgr(double y, double cb, double cr, ColourMatrix matrix, ColourRange range,
                         int32_t bits = 8) {
  const double kr = matrix == ColourMatrix::bt709    ? 0.2126
                    : matrix == ColourMatrix::bt2020 ? 0.2627
                                                     : 0.299;
  const double kb = matrix == ColourMatrix::bt709    ? 0.0722
                    : matrix == ColourMatrix::bt2020 ? 0.0593
                                                     : 0.114;
  const double kg = 1 - kr - kb;
  const bool limited = range == ColourRange::limited;
  const double fullTop = (std::ldexp(1.0, bits) - 1) / std::ldexp(1.0, bits - 8);
  // To luma in 0..1 and colour differences in -0.5..0.5.
  const double luma = limited ? (y - 16) / 219 : y / fullTop;
  const double pb = limited ? (cb - 128) / 224 : (cb - 128) / fullTop;
  const double pr = limited ? (cr - 128) / 224 : (cr - 128) / fullTop;
  const double red = luma + 2 * (1 - kr) * pr;
  const double blue = luma + 2 * (1 - kb) * pb;
  const double green = (luma - kr * red - kb * blue) / kg;
  return ExactColour{255 * blue, 255 * green, 255 * red};
}

// Whether `actual` is the exact value rounded (halves up) and clipped, or,
// for a value within `slack` of a half, one of its two neighbours.
inline bool IsRounded(uint8_t actual, double exact, double slack = 0.05) {
  const auto clip = [](double value) { return std::min(255.0, std::max(0.0, value)); };
  const double rounded = clip(std::floor(exact + 0.5));
  if (actual == rounded) return true;
  const double half = std::floor(exact) + 0.5;
  if (std::fabs(exact - half) > slack) return false;
  return actual == clip(std::floor(exact)) || actual == clip(std::ceil(exact));
}

}  // namespace tallowick::testing
