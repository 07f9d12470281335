// One plane's part of the smoothing: the exact area average of a plane of
// samples (bytes, or 16-bit words of 10 or 12 bits) over each cell of a grid
// laid on it, the plane taken as the whole picture at its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/pictures/axis_area_weights.h"
#include "common/vector_instructions.h"
#include "scaler/planar_drawing/plane_tap_kernel.h"

namespace tallowick {

// Grid cell (i, j) covers plane columns [i x W / w, (i + 1) x W / w) and rows
// [j x H / h, (j + 1) x H / h) for a W x H plane and a w x h grid; its average
// comes on the scale of 8-bit levels with `YCbCrToBgr::fractionBits` bits
// below the point, rounded to nearest (a 10-bit sample v counts as the level
// v / 4, a 12-bit one as v / 16). Separable: the plane rows under grid row j
// are summed with their vertical weights (16-bit sums through
// `WeightedRowSum` where they fit, 32-bit ones otherwise), then
// `PlaneTapKernel` does the columns. A run of cells of one grid row reads only
// the plane columns under it.
class PlaneAreaAverage {
 public:
  // One worker's sums.
  struct Scratch {
    std::vector<uint16_t> narrow;
    std::vector<uint32_t> wide;
    // Interleaved planes: each channel's sums apart.
    std::vector<uint16_t> narrowApart[2];
    std::vector<uint32_t> wideApart[2];
  };

  // Makes the weights for a plane of this size and a grid of this size
  // (all positive), its samples of `sampleBits` bits (8: bytes; 10 or 12:
  // 16-bit words, each shifted right by `wordShift` to its sample), unless
  // they are the ones held; true when it made them.
  bool Prepare(int32_t planeWidth, int32_t planeHeight, int32_t gridWidth, int32_t gridHeight,
               int sampleBits = 8, int wordShift = 0);
  // Makes `scratch` fit the sizes prepared; `interleaved` for
  // `AverageInterleavedRow`.
  void FitScratch(Scratch& scratch, bool interleaved) const;

  // out[k] for k < end - begin: the average of cell (begin + k, row) of the
  // plane whose row r starts at plane + r x stride (in bytes; for words both
  // even), for 0 <= begin < end <= grid width.
  void AverageRow(const uint8_t* plane, ptrdiff_t stride, int32_t row, int32_t begin, int32_t end,
                  Scratch& scratch, uint16_t* out,
                  VectorInstructions instructions = VectorInstructions::best) const;
  // The same for a plane of two channels whose samples alternate along each
  // row (2 x the plane width samples): the first channel's averages to
  // `firstOut`, the second's to `secondOut`.
  void AverageInterleavedRow(const uint8_t* plane, ptrdiff_t stride, int32_t row, int32_t begin,
                             int32_t end, Scratch& scratch, uint16_t* firstOut, uint16_t* secondOut,
                             VectorInstructions instructions = VectorInstructions::best) const;

 private:
  bool narrow() const {
    return ((uint64_t{1} << sampleBits_) - 1) * uint64_t{rows_.total} <= UINT16_MAX;
  }
  // Asks the processor to fetch samples [first, end) of the plane rows under
  // grid row `row` (if there is such a grid row) into its caches.
  void PrefetchRows(const uint8_t* plane, ptrdiff_t stride, int32_t row, size_t first,
                    size_t end) const;
  // sums[b] for b in [first, end): the weighted sum of sample b of the plane
  // rows under grid row `row`.
  template <typename Sum>
  void SumRows(const uint8_t* plane, ptrdiff_t stride, int32_t row, size_t first, size_t end,
               Sum* sums, VectorInstructions instructions) const;
  template <typename Sum, typename Sample>
  void SumSampleRows(const Sample* firstRow, ptrdiff_t step, int32_t row, size_t count, Sum* sums,
                     VectorInstructions instructions) const;

  int32_t planeWidth_ = 0;
  int32_t planeHeight_ = 0;
  int32_t gridWidth_ = 0;
  int32_t gridHeight_ = 0;
  int sampleBits_ = 8;
  int wordShift_ = 0;
  AxisAreaWeights rows_;
  PlaneTapKernel columns_;
};

}  // namespace tallowick
