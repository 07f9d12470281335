// The rows of a plane averaged down to fewer columns, each column of the
// result the exact area average of the part of the row under it. Used on
// interlaced frames much wider than the canvas they are drawn on: the
// narrowing is along the rows alone, so it keeps every row and both fields
// apart, and the area stretch that later draws the narrowed rows over the
// canvas columns gives what it gives from the whole rows when the narrowed
// width is a whole multiple of those columns (each canvas column then
// covers whole narrowed columns, each the average of exactly its part).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/pictures/axis_area_weights.h"

namespace tallowick {

class RowNarrowing {
 public:
  // Rows of `from` samples to rows of `to`, 0 < `to` < `from`. Column j of
  // the result covers columns [j x from / to, (j + 1) x from / to) of the
  // row, each sample weighted by the part of it that lies there; the
  // average is rounded to nearest, halves up.
  RowNarrowing(int from, int to);

  // `to` samples of `out` from `from` samples of `row` (8-bit samples,
  // or 16-bit words of up to 16 bits).
  void Narrow(const uint8_t* row, uint8_t* out) const;
  void Narrow(const uint16_t* row, uint16_t* out) const;
  // `rows` rows of a plane, each `Narrow`ed: from rows `fromPitch` bytes
  // apart at `from` into rows `toPitch` bytes apart at `to`, of 16-bit words
  // when `words`, else of bytes.
  void NarrowRows(const uint8_t* from, ptrdiff_t fromPitch, uint8_t* to, ptrdiff_t toPitch,
                  int rows, bool words) const;

 private:
  template <typename Sample>
  void NarrowByWeights(const Sample* row, Sample* out) const;

  // The columns of the result.
  int to_;
  // from / to when it is a whole number (every weight the same), else 0.
  int factor_ = 0;
  // The area weights of the columns, as many for each, summing to their
  // `total`.
  EqualTapWeights columns_;
  // The rounded quotient of a sum by the weights' total: (sum + total / 2)
  // times this, the upper 64 bits of the product.
  uint64_t reciprocal_ = 0;
};

}  // namespace tallowick
