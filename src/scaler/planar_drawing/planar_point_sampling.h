// The drawings of a YCbCr picture whose canvas pixels each take single
// samples of the planes: the luma sample at a chosen position of the shown
// (turned) picture and the chroma samples that cover it. Without smoothing
// the picture is stretched so, rows and columns dropped or repeated; with
// size adjustment off it is copied pixel for pixel to the centre.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vector_instructions.h"
#include "scaler/colours/picture_colours.h"
#include "scaler/dib_views.h"
#include "scaler/planar_drawing/planar_picture.h"

namespace tallowick {

// Where a canvas pixel (X, Y) of a W x H canvas takes its luma sample in a
// shown picture of w x h.
enum class PointPlacement {
  // The pixel `NearestStretch` takes from an RGB picture of the shown size:
  // column floor((2X + 1) x w / 2W), row floor((2Y + 1) x h / 2H).
  nearestStretch,
  // Placed as `DrawCentred` places an RGB picture of the shown size: its
  // top-left corner at ((W - w) / 2, (H - h) / 2), both truncated toward
  // zero; what falls outside the canvas is cut off, and canvas pixels it
  // does not cover keep what they hold.
  centredCopy,
};

// The position is chosen separately for each axis of the canvas, in the
// coordinates of the shown picture, and taken back through the turn to the
// planes as stored. See planar_picture.h for the contracts of `Prepare` and
// `DrawRows`.
class PlanarPointSampling {
 public:
  explicit PlanarPointSampling(PointPlacement placement) : placement_(placement) {}

  // For pictures of this geometry on a canvas of this size (all positive),
  // with scratch for `workers` workers; the colours are taken from `picture`.
  void Prepare(const PlanarPicture& picture, int32_t canvasWidth, int32_t canvasHeight,
               unsigned workers);
  // Draws the chosen pixels of canvas rows [begin, end) with the scratch of
  // `worker`; the instructions must be ones the processor has.
  void DrawRows(const PlanarPicture& picture, const CanvasPixels& canvas, int32_t begin,
                int32_t end, unsigned worker,
                VectorInstructions instructions = VectorInstructions::best);
  // Frees the maps and the scratch; the next `Prepare` makes them anew.
  void Release();

 private:
  struct Scratch {
    std::vector<uint16_t> y, cb, cr;
  };

  // Canvas columns [firstColumn, firstColumn + shownColumns.size()) take
  // the shown picture's columns `shownColumns`, canvas rows [firstRow,
  // firstRow + shownRows.size()) its rows `shownRows` (all within the shown
  // picture), for pictures of the geometry of `picture`.
  void MakeMaps(const PlanarPicture& picture, int32_t firstColumn,
                const std::vector<uint32_t>& shownColumns, int32_t firstRow,
                const std::vector<uint32_t>& shownRows);
  // A worker's scratch, of one value per chosen canvas column.
  void FitScratch(Scratch& scratch) const;
  // `DrawRows` for samples of this type (bytes, or 16-bit words).
  template <typename Sample>
  void DrawRowsOf(const PlanarPicture& picture, const CanvasPixels& canvas, int32_t begin,
                  int32_t end, unsigned worker, VectorInstructions instructions);

  PointPlacement placement_;
  // What the maps were made for.
  PlanarGeometry geometry_;
  // Whether canvas columns choose stored rows (and canvas rows stored
  // columns): a quarter turn.
  bool swapped_ = false;
  int32_t firstColumn_ = 0;
  int32_t firstRow_ = 0;
  // Per chosen canvas column: the stored luma coordinate it chooses (a
  // column, or a row when swapped) and the chroma one covering it.
  std::vector<uint32_t> columnLuma_, columnChroma_;
  // The same per chosen canvas row, of the other axis.
  std::vector<uint32_t> rowLuma_, rowChroma_;
  PictureColours convert_;
  std::vector<Scratch> scratch_;
};

}  // namespace tallowick
