// The system's JPEG library, for movies of real pictures in tests, and
// canvas images made in code.
#pragma once

#include <cstdint>
#include <vector>

#include "common/pictures/bitmap_types.h"
#include "common/pictures/frame_image.h"
#include "jpeg/jpeg_library.h"

namespace tallowick::testing {

class RealJpeg {
 public:
  RealJpeg();
  ~RealJpeg();
  RealJpeg(const RealJpeg&) = delete;
  RealJpeg& operator=(const RealJpeg&) = delete;

  bool loaded() const { return loaded_; }
  const JpegLibrary& library() const { return library_; }

 private:
  JpegLibrary library_;
  bool loaded_ = false;
};

// A 24-bit bottom-up canvas image with its 44-byte description.
struct CanvasImage {
  CanvasHeaderBlock description{};
  std::vector<uint8_t> pixels;  // blue-green-red rows, bottom row first

  CanvasImage(int32_t width, int32_t height);
  FrameImage image() const { return {&description, pixels.data()}; }
  // Sets the pixel in `row` (0 the top row) and `column` to red, green, blue.
  void Set(int32_t row, int32_t column, uint8_t red, uint8_t green, uint8_t blue);
};

}  // namespace tallowick::testing
