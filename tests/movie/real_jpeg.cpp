/*
 * Keeps the JPEG library loaded for as long as a RealJpeg lives, and makes canvases that start all
 * zero, thus black, and are coloured pixel by pixel.
 */
#include "real_jpeg.h"

namespace tallowick::testing {

RealJpeg::RealJpeg() { loaded_ = LoadJpegLibrary(library_, jpegLibraryFileName); }

RealJpeg::~RealJpeg() { UnloadJpegLibrary(library_); }

CanvasImage::CanvasImage(int32_t width, int32_t height) {
  BitmapInfoHeader& header = description.header;
  header = Bgr24Header(width, height);
  header.biSizeImage = static_cast<uint32_t>(DibRowStride(width, 24) * height);
  pixels.assign(header.biSizeImage, 0);
}

void CanvasImage::Set(int32_t row, int32_t column, uint8_t red, uint8_t green, uint8_t blue) {
  const int32_t height = description.header.biHeight;
  // Rows lie bottom first: with a height of 16, row 0 starts 15 strides in. Both coordinates must
  // lie inside the canvas.
  uint8_t* pixel =
      pixels.data() +
      static_cast<size_t>(height - 1 - row) * DibRowStride(description.header.biWidth, 24) +
      static_cast<size_t>(column) * 3;
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
}

}  // namespace tallowick::testing
