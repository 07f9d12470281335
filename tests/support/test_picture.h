// Pictures for the scaler and interleaver tests, laid out as the decoder
// hands them over: 24-bit blue-green-red rows padded to 4 bytes, bottom-up
// or top-down, with the pad bytes filled so that reading them shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/pictures/bitmap_types.h"
#include "common/pictures/frame_image.h"
#include "common/sample_sinks.h"

namespace tallowick::testing {

struct Colour {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  bool operator==(const Colour& other) const {
    return blue == other.blue && green == other.green && red == other.red;
  }
};

// The colour at column x of row y, row 0 at the top of the picture.
using PixelFunction = std::function<Colour(int32_t x, int32_t y)>;

struct TestPicture {
  VideoInfoHeader format{};
  std::vector<uint8_t> bits;

  const BitmapInfoHeader& header() const { return format.bmiHeader; }
};

inline TestPicture MakePicture(int32_t width, int32_t height, const PixelFunction& pixel,
                               bool topDown = false) {
  TestPicture picture;
  picture.format.bmiHeader = Bgr24Header(width, topDown ? -height : height);
  const int32_t stride = DibRowStride(width, 24);
  picture.bits.assign(static_cast<size_t>(stride) * height, 0xEE);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = picture.bits.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      const Colour colour = pixel(x, y);
      row[3 * x] = colour.blue;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.red;
    }
  }
  return picture;
}

inline TestPicture MakeGreyPicture(int32_t width, int32_t height, uint8_t grey) {
  return MakePicture(width, height, [grey](int32_t, int32_t) { return Colour{grey, grey, grey}; });
}

// A copy of `bits` that lives only as long as the pointer and its copies,
// as the decoding side hands pictures over: a sink that draws a picture it
// no longer holds reads freed memory.
inline PictureBits SharedBits(const std::vector<uint8_t>& bits) {
  auto copy = std::make_shared<std::vector<uint8_t>>(bits);
  return PictureBits(copy, copy->data());
}

// The pixel at column x of row y (row 0 at the top) of an image described
// by the 44-byte canvas header block.
inline Colour ImagePixel(const FrameImage& image, int32_t x, int32_t y) {
  const BitmapInfoHeader& header = image.description->header;
  const int32_t stride = DibRowStride(header.biWidth, 24);
  const uint8_t* pixel =
      image.pixels + static_cast<size_t>(header.biHeight - 1 - y) * stride + 3 * x;
  return Colour{pixel[0], pixel[1], pixel[2]};
}

}  // namespace tallowick::testing
