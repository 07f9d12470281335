// The smoothing stretch of a YCbCr picture: every canvas pixel's Y, Cb and Cr
// are the exact area averages of the luma and chroma planes over the part of
// the picture that maps onto it, converted once to blue, green and red.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vector_instructions.h"
#include "scaler/colours/picture_colours.h"
#include "scaler/dib_views.h"
#include "scaler/planar_drawing/planar_picture.h"
#include "scaler/planar_drawing/plane_area_average.h"

namespace tallowick {

// The canvas pixel (X, Y) covers the shown (turned) picture's area
// [X x w / W, (X + 1) x w / W) by [Y x h / H, (Y + 1) x h / H) for a w x h
// shown picture on a W x H canvas; each plane, turned with the picture, is
// averaged over that area at its own size (so a 4:2:0 chroma plane over
// half as many columns and rows). Through the matrix alone each colour is
// the exact value of that rounded to nearest and clipped, except that one
// within 0.05 of a half may round either way (the averages keep 7 bits below
// the point); the bytes are exactly those of the picture turned beforehand.
//
// The planes are averaged over a grid of cells in their stored orientation,
// each cell exactly the area of one canvas pixel: unturned or upside down,
// grid rows are canvas rows (reversed, and read right to left, upside down);
// turned a quarter, grid columns are canvas rows and grid rows canvas
// columns, so a band of canvas rows is a strip of grid columns over every
// grid row, and reads only a strip of each plane row.
// See planar_picture.h for the contracts of `Prepare` and `DrawRows`.
class PlanarAreaStretch {
 public:
  // For pictures of this geometry on a canvas of this size (all positive),
  // with scratch for `workers` workers; the colours are taken from `picture`.
  void Prepare(const PlanarPicture& picture, int32_t canvasWidth, int32_t canvasHeight,
               unsigned workers);
  // Draws canvas rows [begin, end) with the scratch of `worker`; the
  // instructions must be ones the processor has.
  void DrawRows(const PlanarPicture& picture, const CanvasPixels& canvas, int32_t begin,
                int32_t end, unsigned worker,
                VectorInstructions instructions = VectorInstructions::best);
  // Frees the weights and the scratch; the next `Prepare` makes them anew.
  void Release();

 private:
  struct Scratch {
    PlaneAreaAverage::Scratch luma, chroma;
    std::vector<uint16_t> y, cb, cr;  // averages of one run of grid cells
    std::vector<uint8_t> bgr;         // their colours, for a turned picture
  };

  // Averages cells [begin, end) of grid row `row` into the scratch's y, cb
  // and cr.
  void AverageCells(const PlanarPicture& picture, int32_t row, int32_t begin, int32_t end,
                    Scratch& scratch, VectorInstructions instructions) const;

  PlanarGeometry geometry_;
  int32_t gridWidth_ = 0;
  int32_t gridHeight_ = 0;
  PlaneAreaAverage luma_;
  PlaneAreaAverage chroma_;
  PictureColours convert_;
  std::vector<Scratch> scratch_;
};

}  // namespace tallowick
