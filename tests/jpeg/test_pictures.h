// Pictures for the JPEG tests: made in code, laid out as device-independent
// bitmaps, and read back from JPEG files with the ffmpeg tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg/jpeg_library.h"

namespace tallowick::testing {

// Red-green-blue pixels, top row first, rows unpadded.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Red rises from left to right, green from top to bottom, blue stays: a
// picture turned upside down or with red and blue exchanged differs by far.
RgbPicture GradientPicture(int width, int height);

// The picture as blue-green-red rows `stride` bytes apart, bottom row first
// when `bottomUp`; the bytes behind each row hold `fill`.
std::vector<uint8_t> ToBitmapRows(const RgbPicture& picture, int stride, bool bottomUp,
                                  uint8_t fill = 0xA5);

// Decodes the JPEG file with ffmpeg; width 0 when it cannot be decoded.
RgbPicture DecodeJpegFile(const std::string& path);

struct PictureDifference {
  double meanAbsolute = 0;
  int largest = 0;
};
// Per-sample difference of two pictures of the same size.
PictureDifference Compare(const RgbPicture& a, const RgbPicture& b);

// The system's JPEG library, loaded for the life of the object.
class LoadedJpegLibrary {
 public:
  LoadedJpegLibrary();
  ~LoadedJpegLibrary();
  LoadedJpegLibrary(const LoadedJpegLibrary&) = delete;
  LoadedJpegLibrary& operator=(const LoadedJpegLibrary&) = delete;

  bool loaded() const { return loaded_; }
  const JpegLibrary& library() const { return library_; }

 private:
  JpegLibrary library_;
  bool loaded_ = false;
};

// Tests whose suite loads the system's JPEG library once; each test stops at
// its start when the library is not there. A fixture that has a `SetUp` of
// its own calls this one first.
class WithJpegLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { loadedLibrary_ = new LoadedJpegLibrary; }
  static void TearDownTestSuite() {
    delete loadedLibrary_;
    loadedLibrary_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(loadedLibrary_->loaded()); }

  static const JpegLibrary& library() { return loadedLibrary_->library(); }

 private:
  static inline LoadedJpegLibrary* loadedLibrary_ = nullptr;
};

}  // namespace tallowick::testing
