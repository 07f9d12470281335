// Drawing the canvas straight from a decoded YCbCr picture of 8, 10 or 12
// bits, without a full-size RGB picture and without a full-size turned one.
//
// How it works. Every canvas pixel gets one Y, one Cb and one Cr, each from
// its own plane over the same area of the picture, as levels of the 8-bit
// scale with 7 bits below the point (whatever the samples' bits), and is
// then converted once to blue, green and red with the picture's colours
// (`PictureColours`: the matrix and range, and where the light needs it the
// way through linear light). The three drawings of the frame scaler:
//
//   PlanarAreaStretch     smoothing: the exact area average of each plane,
//                         every plane taken as the whole picture at its own
//                         size (vertical step over rows of samples, then a
//                         horizontal step of one channel, `PlaneTapKernel`);
//   PlanarPointSampling   the luma sample at one position and the chroma
//                         sample that covers it: without smoothing the
//                         position under the centre of the canvas pixel,
//                         chosen as `NearestStretch` does for an RGB picture
//                         of the same size; with no size adjustment pixel for
//                         pixel at the centre, as `DrawCentred` places it.
//
// A turn, half or quarter, is applied in the sampling: the result is the
// drawing of the turned picture, but the planes are read where they are.
//
// Contracts common to the three. `Prepare` (picture, canvas size, workers)
// makes whatever depends on the sizes, the layout, the samples' bits and the
// turn, and one scratch per worker, and takes the colours; it allocates only
// when one of the former changed or more workers are asked for, never per
// picture. It must not run while a drawing is under way. `DrawRows`
// (picture, canvas, begin, end, worker) draws canvas rows [begin, end) of
// the 24-bit bottom-up canvas, counted from the top as seen on screen, from
// a picture of the geometry last prepared, with the scratch of `worker`
// (below the number prepared for). Every row is drawn on its own from the
// picture alone, so any band of rows may be drawn by any worker in any
// order (as `BandedDrawing` and `RowWorkers` share them out) and the bytes
// are the same. Workers may draw at once as long as no two share a scratch
// or a canvas row; the picture is only read. `DrawRows` allocates nothing.
#pragma once

#include <cstdint>

#include "common/pictures/ycbcr_picture.h"

namespace tallowick {

// What the drawings prepare for: everything of a picture but its planes and
// its colours.
struct PlanarGeometry {
  int32_t width = 0;
  int32_t height = 0;
  YCbCrStorage storage;
  int32_t clockwiseTurn = 0;
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;

  static PlanarGeometry Of(const PlanarPicture& picture, int32_t canvasWidth,
                           int32_t canvasHeight) {
    return PlanarGeometry{
        picture.width, picture.height, picture.format.storage, picture.format.clockwiseTurn,
        canvasWidth,   canvasHeight};
  }
  bool operator==(const PlanarGeometry& other) const {
    return width == other.width && height == other.height && storage == other.storage &&
           clockwiseTurn == other.clockwiseTurn && canvasWidth == other.canvasWidth &&
           canvasHeight == other.canvasHeight;
  }
  bool operator!=(const PlanarGeometry& other) const { return !(*this == other); }
};

}  // namespace tallowick
