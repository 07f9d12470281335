#include "intake/decoding/reduced_decoding.h"

#include <algorithm>

namespace tallowick {

namespace {

// The reductions of the JPEG decoder taken: a quarter and an eighth. A half
// spares nothing: FFmpeg turns 8 x 8 blocks into 4 x 4 pixels in plain C,
// which takes as long as its vector code takes for the whole 8 x 8.
constexpr int kLeastLowres = 2;
constexpr int kMostLowres = 3;

// The canvas's pixels that a picture pixel must at least cover in each
// direction before the in-loop filter of unreferenced pictures is left out.
constexpr int64_t kUnfilteredReduction = 3;

bool Interlaced(AVFieldOrder order) { return order > AV_FIELD_PROGRESSIVE; }

// 8-bit pictures coded with the DCT, which the JPEG decoder can decode
// reduced.
bool JpegDecodesReduced(const AVCodecParameters& parameters) {
  if (parameters.codec_id != AV_CODEC_ID_MJPEG || parameters.bits_per_raw_sample > 8) return false;
  switch (parameters.profile) {
    case FF_PROFILE_MJPEG_HUFFMAN_BASELINE_DCT:
    case FF_PROFILE_MJPEG_HUFFMAN_EXTENDED_SEQUENTIAL_DCT:
    case FF_PROFILE_MJPEG_HUFFMAN_PROGRESSIVE_DCT:
      return true;
    default:
      return false;
  }
}

int MostLowresOf(AVCodecID id) {
  const AVCodec* codec = avcodec_find_decoder(id);
  return codec != nullptr ? std::min<int>(codec->max_lowres, kMostLowres) : 0;
}

}  // namespace

ReducedDecoding ReducedDecodingFor(const AVCodecParameters& parameters, int rotation,
                                   const PictureCanvas& canvas) {
  ReducedDecoding reduced;
  if (!canvas.adjustSize || canvas.width <= 0 || canvas.height <= 0 || parameters.width <= 0 ||
      parameters.height <= 0)
    return reduced;
  // The canvas as the stored picture lies: a quarter turn shows its rows
  // across.
  const bool quarterTurn = rotation == 90 || rotation == 270;
  const int canvasAcross = quarterTurn ? canvas.height : canvas.width;
  const int canvasDown = quarterTurn ? canvas.width : canvas.height;
  const bool fields = Interlaced(parameters.field_order);
  // The rows of one picture as it is drawn: a field's where each field
  // becomes a picture.
  auto rowsOf = [fields](int frameRows) { return fields ? ReducedSide(frameRows, 1) : frameRows; };

  if (JpegDecodesReduced(parameters)) {
    const int most = MostLowresOf(parameters.codec_id);
    for (int lowres = most; lowres >= kLeastLowres; --lowres) {
      if (ReducedSide(parameters.width, lowres) >= canvasAcross &&
          rowsOf(ReducedSide(parameters.height, lowres)) >= canvasDown) {
        reduced.lowres = lowres;
        break;
      }
    }
  }
  const bool filteredCodec =
      parameters.codec_id == AV_CODEC_ID_H264 || parameters.codec_id == AV_CODEC_ID_HEVC;
  reduced.referencesFilteredOnly =
      filteredCodec && int64_t{parameters.width} >= kUnfilteredReduction * canvasAcross &&
      int64_t{rowsOf(parameters.height)} >= kUnfilteredReduction * canvasDown;
  return reduced;
}

}  // namespace tallowick
