// Decoding no more of a picture than its canvas shows. Two of FFmpeg's
// decoders can spare work when the canvas is much smaller than the
// pictures:
// - the JPEG decoder (Motion-JPEG, JPEG pictures) decodes at a quarter or an
//   eighth of the size (its `lowres`: each 8 x 8 block of coefficients
//   turned into 2 x 2 or 1 x 1 pixels), as small as it can while the reduced
//   picture still has at least the canvas's size in both directions, so
//   that the stretch onto the canvas still averages areas of the picture.
//   Its half size spares nothing and is not taken (reduced_decoding.cpp).
//   Only for 8-bit pictures coded with the DCT: lossless and 12-bit JPEG
//   cannot be decoded reduced.
// - the H.264 and HEVC decoders leave out the in-loop filtering of the
//   pictures that no other picture refers to (skip_loop_filter at
//   AVDISCARD_NONREF) when the canvas is three or more times smaller in each
//   direction: no later picture inherits what is left out, and the block
//   edges the filter would have softened are lost in the drawing.
// Neither with size adjustment off, where the picture is drawn at its own
// size. The sizes are compared as shown (turned upright); the rows of a
// stream that says it is interlaced are counted by field, since each field
// becomes a picture of its own. The decoders' other streams, and every
// stream drawn on a larger canvas, are decoded whole.
#pragma once

#include <cstdint>

#include "intake/reading/ffmpeg_owners.h"

namespace tallowick {

// What the pictures of a stream are drawn on.
struct PictureCanvas {
  // 0 when not known: the pictures are decoded whole.
  int32_t width = 0;
  int32_t height = 0;
  // Stretched over the canvas; off, drawn at their own size in its centre.
  bool adjustSize = true;
};

// How a stream's decoder is told to spare work.
struct ReducedDecoding {
  // The pictures come at 1/2^lowres of the stream's size in each direction
  // (rounded up): 0 to 3.
  int lowres = 0;
  // The in-loop filter runs only on pictures that others refer to.
  bool referencesFilteredOnly = false;

  bool operator==(const ReducedDecoding& other) const {
    return lowres == other.lowres && referencesFilteredOnly == other.referencesFilteredOnly;
  }
};

// The reductions for a stream of `parameters`, shown turned clockwise by
// `rotation`, drawn on `canvas`.
ReducedDecoding ReducedDecodingFor(const AVCodecParameters& parameters, int rotation,
                                   const PictureCanvas& canvas);

// The length of a side of `side` pixels (positive) decoded at 1/2^lowres:
// rounded up, as FFmpeg's decoders make it.
inline int ReducedSide(int side, int lowres) { return (side + (1 << lowres) - 1) >> lowres; }

}  // namespace tallowick
