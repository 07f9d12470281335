// The picture and sound format records that travel between the decoding side,
// the frame pipeline and the JPEG encoder, laid out byte for byte as the
// Windows records of the same names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

// BITMAPINFOHEADER: 40 bytes. A positive height means rows stored bottom-up.
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// RGBQUAD.
struct ColourEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};
static_assert(sizeof(ColourEntry) == 4);

// The 44-byte image description that accompanies every image handed to the
// JPEG encoder: a bitmap header followed by one colour entry.
struct CanvasHeaderBlock {
  BitmapInfoHeader header;
  ColourEntry colour;
};
static_assert(sizeof(CanvasHeaderBlock) == 44);

// BITMAP in its 24-byte form (the pixel address held as 32 bits).
struct BitmapRecord {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  uint32_t bmBits;
};
static_assert(sizeof(BitmapRecord) == 24);

struct Rectangle32 {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// VIDEOINFOHEADER: 88 bytes.
struct VideoInfoHeader {
  Rectangle32 rcSource;
  Rectangle32 rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  int64_t AvgTimePerFrame;  // 100-ns units
  BitmapInfoHeader bmiHeader;
};
static_assert(sizeof(VideoInfoHeader) == 88);

#pragma pack(push, 2)
// WAVEFORMATEX: 18 bytes.
struct WaveFormatEx {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);

// Bytes per row of a device-independent bitmap: rows are padded to 4 bytes.
inline int32_t DibRowStride(int32_t width, int32_t bitCount) {
  return ((bitCount * width + 31) / 32) * 4;
}

// Bytes of the pixel rows of a bitmap of `header` (rows padded to 4 bytes),
// worked out in 64 bits; 0 when it has none.
inline size_t DibImageBytes(const BitmapInfoHeader& header) {
  const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  const int64_t stride = (int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4;
  return stride > 0 ? static_cast<size_t>(stride) * static_cast<size_t>(rows) : 0;
}

// The header of an uncompressed 24-bit picture, blue-green-red pixels;
// a negative `height` gives rows top first.
inline BitmapInfoHeader Bgr24Header(int32_t width, int32_t height) {
  BitmapInfoHeader header{};
  header.biSize = sizeof(BitmapInfoHeader);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  return header;
}

}  // namespace tallowick
