/*
 * Makes, converts, decodes and compares the pictures of the JPEG tests. A gradient is made in
 * memory and turned into bitmap rows for the encoder; the resulting file is decoded by external
 * tools back into the gradient's layout, so the two can be compared sample by sample. The loader
 * at the end keeps the JPEG library open for as long as a test suite needs it.
 */
#include "test_pictures.h"

#include <cstdlib>
#include <sstream>

#include "support/file_contents.h"
#include "support/process_runner.h"

namespace tallowick::testing {

RgbPicture GradientPicture(int width, int height) {
  RgbPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Red runs from 40 to 210. With a width of 48, column 24 gives 40 + 170 * 24 / 47 = 126 in
      // whole numbers. A width of 1 divides by 1 instead of 0.
      pixel[0] = static_cast<uint8_t>(40 + 170 * x / (width > 1 ? width - 1 : 1));
      pixel[1] = static_cast<uint8_t>(30 + 180 * y / (height > 1 ? height - 1 : 1));
      pixel[2] = 110;
    }
  }
  return picture;
}

std::vector<uint8_t> ToBitmapRows(const RgbPicture& picture, int stride, bool bottomUp,
                                  uint8_t fill) {
  // The stride must be at least three times the width. With a width of 5 and a stride of 16, byte
  // 15 of each row keeps the fill value.
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * picture.height, fill);
  for (int y = 0; y < picture.height; ++y) {
    // Bottom-up with 24 rows, picture row 0 lands in memory row 23.
    int rowInMemory = bottomUp ? picture.height - 1 - y : y;
    uint8_t* row = &rows[static_cast<size_t>(rowInMemory) * stride];
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* pixel = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
      row[x * 3] = pixel[2];
      row[x * 3 + 1] = pixel[1];
      row[x * 3 + 2] = pixel[0];
    }
  }
  return rows;
}

RgbPicture DecodeJpegFile(const std::string& path) {
  RgbPicture picture;
  ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height", "-of", "csv=p=0:s=x", path});
  // The width and height are set only after the last check, so each failure returns a picture of
  // width 0.
  if (!probe.exited || probe.exitStatus != 0) return picture;
  std::istringstream dimensions(probe.standardOutput);
  int width = 0;
  int height = 0;
  char separator = 0;
  if (!(dimensions >> width >> separator >> height) || separator != 'x') return picture;

  std::string rawPath = path + ".rgb";
  ProcessResult decode = RunProcess({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", "-frames:v", "1", rawPath});
  if (!decode.exited || decode.exitStatus != 0) return picture;
  std::vector<uint8_t> rgb = ReadFileBytes(rawPath);
  // The raw file has no header, so its size is the only check on it: 48 by 32 pixels must give
  // 4608 bytes.
  if (rgb.size() != static_cast<size_t>(width) * height * 3) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb = std::move(rgb);
  return picture;
}

PictureDifference Compare(const RgbPicture& a, const RgbPicture& b) {
  PictureDifference difference;
  // Pictures that cannot be compared get the worst possible result, so a failed decoding cannot
  // pass a limit on the difference. Only byte counts are looked at here; 40 by 24 and 24 by 40
  // count as equal.
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
    difference.meanAbsolute = 255;
    difference.largest = 255;
    return difference;
  }
  double total = 0;
  for (size_t index = 0; index < a.rgb.size(); ++index) {
    int delta = std::abs(int{a.rgb[index]} - int{b.rgb[index]});
    total += delta;
    if (delta > difference.largest) difference.largest = delta;
  }
  difference.meanAbsolute = total / static_cast<double>(a.rgb.size());
  return difference;
}

// A failed load is only noted here; the fixture's SetUp turns it into a test failure.
LoadedJpegLibrary::LoadedJpegLibrary() { loaded_ = LoadJpegLibrary(library_, jpegLibraryFileName); }

LoadedJpegLibrary::~LoadedJpegLibrary() { UnloadJpegLibrary(library_); }

}  // namespace tallowick::testing
