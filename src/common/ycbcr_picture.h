// A decoded 8-bit YCbCr picture as its planes lie in the decoder's memory:
// how the chroma planes sample it, its colour matrix and range, and the turn
// that shows it upright. The intake hands pictures over in this form and the
// frame scaler draws the canvas from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

// How the chroma planes sample the picture. `nv12` is 4:2:0 with Cb and Cr
// alternating in one plane, Cb first.
enum class ChromaLayout { yuv420, yuv422, yuv444, nv12 };

enum class ColourMatrix { bt601, bt709 };

// limited: Y 16 to 235, Cb and Cr 16 to 240; full: all three 0 to 255.
enum class ColourRange { limited, full };

// A view of a decoded picture; the planes stay the decoder's.
struct PlanarPicture {
  const uint8_t* luma = nullptr;
  ptrdiff_t lumaStride = 0;
  // For `nv12` the one chroma plane, Cb at even bytes and Cr at odd ones;
  // `cr` and `crStride` are not used then.
  const uint8_t* cb = nullptr;
  ptrdiff_t cbStride = 0;
  const uint8_t* cr = nullptr;
  ptrdiff_t crStride = 0;
  // Of the luma plane, as stored (before the turn).
  int32_t width = 0;
  int32_t height = 0;
  ChromaLayout layout = ChromaLayout::yuv420;
  ColourMatrix matrix = ColourMatrix::bt601;
  ColourRange range = ColourRange::limited;
  // The clockwise turn that shows the picture upright: 0, 90, 180 or 270.
  int32_t clockwiseTurn = 0;

  // Whether chroma columns and rows cover two luma ones; a chroma sample
  // covers luma (x, y) at (x >> chromaColumnShift(), y >> chromaRowShift()).
  int chromaColumnShift() const { return layout == ChromaLayout::yuv444 ? 0 : 1; }
  int chromaRowShift() const {
    return layout == ChromaLayout::yuv420 || layout == ChromaLayout::nv12 ? 1 : 0;
  }
  // Of the chroma planes (rounded up, as decoders make them).
  int32_t chromaWidth() const { return RoundUp(width, chromaColumnShift()); }
  int32_t chromaHeight() const { return RoundUp(height, chromaRowShift()); }
  bool quarterTurned() const { return clockwiseTurn == 90 || clockwiseTurn == 270; }
  // Of the picture as shown, after the turn.
  int32_t shownWidth() const { return quarterTurned() ? height : width; }
  int32_t shownHeight() const { return quarterTurned() ? width : height; }

  // Whether the fields describe a picture the drawings take: planes given,
  // positive sizes, a known turn.
  bool drawable() const {
    return luma != nullptr && cb != nullptr && (layout == ChromaLayout::nv12 || cr != nullptr) &&
           width > 0 && height > 0 &&
           (clockwiseTurn == 0 || clockwiseTurn == 90 || clockwiseTurn == 180 ||
            clockwiseTurn == 270);
  }

  // The luma and chroma planes as a decoder lists them (luma, Cb, Cr; for
  // `nv12` the third is not used), with their strides.
  template <typename Stride>
  void SetPlanes(const uint8_t* const planes[], const Stride strides[]) {
    luma = planes[0];
    lumaStride = static_cast<ptrdiff_t>(strides[0]);
    cb = planes[1];
    cbStride = static_cast<ptrdiff_t>(strides[1]);
    cr = planes[2];
    crStride = static_cast<ptrdiff_t>(strides[2]);
  }

  const uint8_t* LumaRow(int32_t row) const { return luma + row * lumaStride; }
  const uint8_t* CbRow(int32_t row) const { return cb + row * cbStride; }
  const uint8_t* CrRow(int32_t row) const { return cr + row * crStride; }

 private:
  static int32_t RoundUp(int32_t size, int shift) {
    return static_cast<int32_t>((int64_t{size} + (int64_t{1} << shift) - 1) >> shift);
  }
};

}  // namespace tallowick
