// A decoded YCbCr picture of 8, 10 or 12 bits as its planes lie in the
// decoder's memory: how its samples are stored, how the chroma planes sample
// it, its colours (matrix, range, primaries, transfer and the brightest
// light of its content) and the turn that shows it upright. The intake hands
// pictures over in this form and the frame scaler draws the canvas from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

// How the chroma planes sample the picture. `nv12` is 4:2:0 with Cb and Cr
// alternating in one plane, Cb first (NV12 at 8 bits, P010 at 10). `yuv440`
// has chroma planes of every column and every other row: the planes of a
// 4:2:0 picture whose rows were narrowed (see `narrowedFrom`).
enum class ChromaLayout { yuv420, yuv422, yuv444, nv12, yuv440 };

// The layout of a picture of `layout` whose rows were narrowed: every plane
// to as many columns as the luma plane.
constexpr ChromaLayout NarrowedLayout(ChromaLayout layout) {
  switch (layout) {
    case ChromaLayout::yuv420:
    case ChromaLayout::yuv440:
      return ChromaLayout::yuv440;
    case ChromaLayout::yuv422:
    case ChromaLayout::yuv444:
      return ChromaLayout::yuv444;
    case ChromaLayout::nv12:
      break;
  }
  return layout;
}

// BT.2020 is its non-constant luminance matrix.
enum class ColourMatrix { bt601, bt709, bt2020 };

// limited: Y 16 to 235, Cb and Cr 16 to 240 (at 8 bits; the same levels
// shifted up at more bits); full: all three 0 to 2^bits - 1.
enum class ColourRange { limited, full };

// The primaries of the picture's red, green and blue. `bt709` stands for
// every primaries the canvas shows as they are (BT.709, and BT.601's, which
// lie close to them).
enum class ColourPrimaries { bt709, bt2020 };

// How the picture's signal stands for light: `sdr` the usual gamma (BT.709,
// BT.601, sRGB and the rest, shown as they are); `pq` SMPTE ST 2084 (absolute
// light up to 10,000 cd/m2); `hlg` ARIB STD-B67 (hybrid log-gamma).
enum class TransferFunction { sdr, pq, hlg };

// How a picture's planes are laid out and their samples stored: bits of
// each sample 8 (one byte each) or 10 or 12 (a 16-bit word each, in the
// machine's order, the sample in its lowest bits, or with `highBits` in its
// highest ones, as P010 has them).
struct YCbCrStorage {
  ChromaLayout layout = ChromaLayout::yuv420;
  int32_t sampleBits = 8;
  bool highBits = false;

  bool operator==(const YCbCrStorage& other) const {
    return layout == other.layout && sampleBits == other.sampleBits && highBits == other.highBits;
  }
  bool operator!=(const YCbCrStorage& other) const { return !(*this == other); }
  // Whether the drawings take it: a layout of the list, 8, 10 or 12 bits,
  // words high only above 8.
  bool Known() const {
    return (layout == ChromaLayout::yuv420 || layout == ChromaLayout::yuv422 ||
            layout == ChromaLayout::yuv444 || layout == ChromaLayout::nv12 ||
            layout == ChromaLayout::yuv440) &&
           (sampleBits == 8 || sampleBits == 10 || sampleBits == 12) &&
           (!highBits || sampleBits > 8);
  }
};

// The colours a picture's samples are read with.
struct YCbCrColours {
  ColourMatrix matrix = ColourMatrix::bt601;
  ColourRange range = ColourRange::limited;
  ColourPrimaries primaries = ColourPrimaries::bt709;
  TransferFunction transfer = TransferFunction::sdr;

  bool operator==(const YCbCrColours& other) const {
    return matrix == other.matrix && range == other.range && primaries == other.primaries &&
           transfer == other.transfer;
  }
  bool operator!=(const YCbCrColours& other) const { return !(*this == other); }
  // Whether every one is a value of its list.
  bool Known() const {
    return (matrix == ColourMatrix::bt601 || matrix == ColourMatrix::bt709 ||
            matrix == ColourMatrix::bt2020) &&
           (range == ColourRange::limited || range == ColourRange::full) &&
           (primaries == ColourPrimaries::bt709 || primaries == ColourPrimaries::bt2020) &&
           (transfer == TransferFunction::sdr || transfer == TransferFunction::pq ||
            transfer == TransferFunction::hlg);
  }
};

// A YCbCr picture's format: how its samples are stored, its colours, the
// clockwise turn that shows it upright (0, 90, 180 or 270) and the brightest
// light of its content in cd/m2, which PQ pictures are shown by (0: not
// known).
struct YCbCrFormat {
  YCbCrStorage storage;
  YCbCrColours colours;
  int32_t clockwiseTurn = 0;
  uint32_t contentPeak = 0;

  bool quarterTurned() const { return clockwiseTurn == 90 || clockwiseTurn == 270; }
  // Whether the drawings take it: its storage and colours, and a turn of
  // the four.
  bool Known() const {
    return storage.Known() && colours.Known() &&
           (clockwiseTurn == 0 || clockwiseTurn == 90 || clockwiseTurn == 180 ||
            clockwiseTurn == 270);
  }
};

// A view of a decoded picture; the planes stay the decoder's. Strides are in
// bytes, as decoders give them.
struct PlanarPicture {
  const uint8_t* luma = nullptr;
  ptrdiff_t lumaStride = 0;
  // For `nv12` the one chroma plane, Cb at even samples and Cr at odd ones;
  // `cr` and `crStride` are not used then.
  const uint8_t* cb = nullptr;
  ptrdiff_t cbStride = 0;
  const uint8_t* cr = nullptr;
  ptrdiff_t crStride = 0;
  // Of the luma plane, as stored (before the turn).
  int32_t width = 0;
  int32_t height = 0;
  YCbCrFormat format;
  // The planes' rows were narrowed (every plane's to `width` columns, the
  // layout then `NarrowedLayout` of the decoded one, every sample the exact
  // area average of its part of the row) from pictures this wide, whose
  // geometry the picture keeps; 0 when they were not. Only the area stretch
  // draws such a picture.
  int32_t narrowedFrom = 0;

  // Bytes of one sample.
  int sampleBytes() const { return format.storage.sampleBits > 8 ? 2 : 1; }
  // The right shift that brings a 16-bit word to its sample.
  int wordShift() const { return format.storage.highBits ? 16 - format.storage.sampleBits : 0; }

  // Whether chroma columns and rows cover two luma ones; a chroma sample
  // covers luma (x, y) at (x >> chromaColumnShift(), y >> chromaRowShift()).
  int chromaColumnShift() const {
    const ChromaLayout layout = format.storage.layout;
    return layout == ChromaLayout::yuv444 || layout == ChromaLayout::yuv440 ? 0 : 1;
  }
  int chromaRowShift() const {
    const ChromaLayout layout = format.storage.layout;
    return layout == ChromaLayout::yuv420 || layout == ChromaLayout::nv12 ||
                   layout == ChromaLayout::yuv440
               ? 1
               : 0;
  }
  // Of the chroma planes (rounded up, as decoders make them).
  int32_t chromaWidth() const { return RoundUp(width, chromaColumnShift()); }
  int32_t chromaHeight() const { return RoundUp(height, chromaRowShift()); }
  bool quarterTurned() const { return format.quarterTurned(); }
  // Of the picture as decoded, before any narrowing.
  int32_t decodedWidth() const { return narrowedFrom > 0 ? narrowedFrom : width; }
  // Of the picture as shown, after the turn (and as decoded).
  int32_t shownWidth() const { return quarterTurned() ? height : decodedWidth(); }
  int32_t shownHeight() const { return quarterTurned() ? decodedWidth() : height; }

  // Whether the fields describe a picture the drawings take: planes given,
  // positive sizes (narrowed only from wider ones), a format they take.
  bool drawable() const {
    return luma != nullptr && cb != nullptr &&
           (format.storage.layout == ChromaLayout::nv12 || cr != nullptr) && width > 0 &&
           height > 0 && (narrowedFrom == 0 || narrowedFrom > width) && format.Known();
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
