/*
 * Averages picture areas into canvas pixels in two integer passes. `Prepare` must run first: it
 * derives the weights, the width of the sums and the divider from the sizes, and makes the scratch
 * rows. `DrawRows` then picks the worker's scratch row of that width, and for each canvas row
 * `SumRow` fills it with vertical sums, which `DivideRow` weighs horizontally and divides. Nothing
 * is rounded before that one division. Drawing changes only the scratch row and the canvas, so
 * workers with different numbers can draw different rows at once.
 */
#include "scaler/bgr_drawing/area_stretch.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "scaler/weighted_row_sum.h"

namespace tallowick {

void AreaStretch::Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t canvasWidth,
                          int32_t canvasHeight, unsigned workers) {
  // The number of workers is not part of this test: a call that only asks for more workers keeps
  // the weights and just adds scratch rows below.
  if (sourceWidth != sourceWidth_ || sourceHeight != sourceHeight_ || canvasWidth != canvasWidth_ ||
      canvasHeight != canvasHeight_) {
    // Columns all get the same number of taps, so the horizontal loop can run a constant count.
    // Rows keep their own counts, found through `tapStart`.
    columns_ = EqualiseTaps(ComputeAxisAreaWeights(sourceWidth, canvasWidth), sourceWidth);
    rows_ = ComputeAxisAreaWeights(sourceHeight, canvasHeight);
    // A column of white (255) under the full vertical weight gives the largest sum. A row total of
    // 257 gives 65535, which still fits 16 bits; 258 gives 65790 and needs 32.
    const uint64_t largestColumnSum = 255 * uint64_t{rows_.total};
    sumWidth_ = largestColumnSum <= UINT16_MAX   ? SumWidth::bits16
                : largestColumnSum <= UINT32_MAX ? SumWidth::bits32
                                                 : SumWidth::bits64;
    // Both passes scale by their total, so one division by the product undoes both. With totals 3
    // and 2 the divisor is 6, and white sums to 1530, which gives 255 again. The second argument
    // is that largest numerator.
    const uint64_t divisor = uint64_t{columns_.total} * rows_.total;
    divider_ = RoundedDivider(divisor, 255 * divisor);
    paired_ = sumWidth_ == SumWidth::bits16 && PairedTapKernel::Suits(columns_, rows_.total);
    if (paired_) pairedKernel_.Prepare(columns_);
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    canvasWidth_ = canvasWidth;
    canvasHeight_ = canvasHeight;
    // The old rows may have the wrong length or fill the vector of another width, so all are
    // dropped and made anew below.
    scratch_.clear();
  }
  // The paired kernel loads whole groups of values and reads past the last column, so every
  // scratch row is longer than the picture row by that much.
  const size_t rowSums = static_cast<size_t>(sourceWidth) * 3 + PairedTapKernel::overread;
  // The rows are only added to: a call with fewer workers leaves the extra ones in place.
  while (scratch_.size() < workers) {
    Scratch& scratch = scratch_.emplace_back();
    switch (sumWidth_) {
      case SumWidth::bits16:
        scratch.bits16.resize(rowSums);
        break;
      case SumWidth::bits32:
        scratch.bits32.resize(rowSums);
        break;
      case SumWidth::bits64:
        scratch.bits64.resize(rowSums);
        break;
    }
  }
}

void AreaStretch::DrawRows(const SourcePicture& source, const CanvasPixels& canvas, int32_t begin,
                           int32_t end, unsigned worker) {
  // `worker` must be below the count given to `Prepare`, and no two threads may draw with the same
  // number at once, or they would overwrite each other's sums.
  Scratch& scratch = scratch_[worker];
  switch (sumWidth_) {
    case SumWidth::bits16:
      DrawRowsWith(source, canvas, begin, end, scratch.bits16.data());
      break;
    case SumWidth::bits32:
      DrawRowsWith(source, canvas, begin, end, scratch.bits32.data());
      break;
    case SumWidth::bits64:
      DrawRowsWith(source, canvas, begin, end, scratch.bits64.data());
      break;
  }
}

namespace {

// sums = weight x row, or sums += weight x row, over `count` values.
template <typename Sum>
void WeighRow(Sum* sums, const uint8_t* row, uint32_t weight, size_t count, bool first) {
  // Taking the weight to the width of the sums first keeps the product from wrapping at 32 bits
  // when the sums are 64 bits wide.
  const Sum w = static_cast<Sum>(weight);
  if (first) {
    for (size_t i = 0; i < count; ++i) sums[i] = static_cast<Sum>(w * row[i]);
  } else {
    for (size_t i = 0; i < count; ++i) sums[i] = static_cast<Sum>(sums[i] + w * row[i]);
  }
}

// The same for two rows at once, so the sums are loaded and stored once.
template <typename Sum>
void WeighRowPair(Sum* sums, const uint8_t* row0, uint32_t weight0, const uint8_t* row1,
                  uint32_t weight1, size_t count, bool first) {
  const Sum w0 = static_cast<Sum>(weight0);
  const Sum w1 = static_cast<Sum>(weight1);
  if (first) {
    for (size_t i = 0; i < count; ++i) sums[i] = static_cast<Sum>(w0 * row0[i] + w1 * row1[i]);
  } else {
    for (size_t i = 0; i < count; ++i)
      sums[i] = static_cast<Sum>(sums[i] + w0 * row0[i] + w1 * row1[i]);
  }
}

}  // namespace

template <typename Sum>
void AreaStretch::DrawRowsWith(const SourcePicture& source, const CanvasPixels& canvas,
                               int32_t begin, int32_t end, Sum* sums) const {
  for (int32_t y = begin; y < end; ++y) {
    SumRow(source, y, sums);
    DivideRow(sums, canvas.Row(y), canvas.width);
  }
}

// Vertical: the picture rows under canvas row `canvasRow`, weighted.
template <typename Sum>
void AreaStretch::SumRow(const SourcePicture& source, int32_t canvasRow, Sum* sums) const {
  // Three colours a pixel: each byte of the row has a sum of its own, so the vertical pass need
  // not know about pixels.
  const size_t rowBytes = static_cast<size_t>(source.width) * 3;
  const uint32_t* weight = rows_.weights.data() + rows_.tapStart[canvasRow];
  const uint32_t* const weightEnd = rows_.weights.data() + rows_.tapStart[canvasRow + 1];
  int32_t sourceRow = static_cast<int32_t>(rows_.firstSource[canvasRow]);
  if constexpr (std::is_same_v<Sum, uint16_t>) {
    // Every weight is at most the total, which 16-bit sums keep below 258.
    const ptrdiff_t step = source.topDown ? source.stride : -source.stride;
    WeightedRowsSum(sums, source.Row(sourceRow), step, weight,
                    static_cast<size_t>(weightEnd - weight), rowBytes, false);
    return;
  }
  // The first step overwrites the sums and later ones add to them, so what the row before left in
  // the scratch row needs no clearing. Five taps run as two pairs and a single row.
  for (bool first = true; weight < weightEnd; first = false) {
    if (weightEnd - weight >= 2) {
      WeighRowPair(sums, source.Row(sourceRow), weight[0], source.Row(sourceRow + 1), weight[1],
                   rowBytes, first);
      weight += 2;
      sourceRow += 2;
    } else {
      WeighRow(sums, source.Row(sourceRow), weight[0], rowBytes, first);
      weight += 1;
      sourceRow += 1;
    }
  }
}

namespace {

// Horizontal: the sums under each canvas pixel, weighted with `taps` weights
// each (a constant when `FixedTaps` is not 0), then divided by both totals.
// `Wide` holds a weighted sum of one colour of one pixel.
template <uint32_t FixedTaps, typename Wide, typename Sum>
void DivideRowWith(const EqualTapWeights& columns, const RoundedDivider& divide, const Sum* sums,
                   uint8_t* out, int32_t width) {
  // With a constant count the compiler can unroll the loop over the taps; 0 stands for a count
  // known only at run time.
  const uint32_t taps = FixedTaps != 0 ? FixedTaps : columns.taps;
  const uint32_t* weight = columns.weights.data();
  const uint32_t* first = columns.firstSource.data();
  for (int32_t x = 0; x < width; ++x, out += 3, weight += taps) {
    // `firstSource` counts columns, while the sums lie as blue, green, red for each column, hence
    // the factor of 3.
    const Sum* in = sums + static_cast<size_t>(first[x]) * 3;
    Wide blue = 0, green = 0, red = 0;
    for (uint32_t t = 0; t < taps; ++t, in += 3) {
      const Wide w = weight[t];
      blue += w * in[0];
      green += w * in[1];
      red += w * in[2];
    }
    // The cast loses nothing: a weighted sum is at most 255 times the divisor, so the quotient is
    // at most 255.
    out[0] = static_cast<uint8_t>(divide(blue));
    out[1] = static_cast<uint8_t>(divide(green));
    out[2] = static_cast<uint8_t>(divide(red));
  }
}

template <typename Wide, typename Sum>
void DivideRowWithTaps(const EqualTapWeights& columns, const RoundedDivider& divide,
                       const Sum* sums, uint8_t* out, int32_t width) {
  // The count is the same for the whole canvas, so it is chosen once per row and not once per
  // pixel.
  switch (columns.taps) {
    case 1:
      return DivideRowWith<1, Wide>(columns, divide, sums, out, width);
    case 2:
      return DivideRowWith<2, Wide>(columns, divide, sums, out, width);
    case 3:
      return DivideRowWith<3, Wide>(columns, divide, sums, out, width);
    case 4:
      return DivideRowWith<4, Wide>(columns, divide, sums, out, width);
    case 5:
      return DivideRowWith<5, Wide>(columns, divide, sums, out, width);
    case 6:
      return DivideRowWith<6, Wide>(columns, divide, sums, out, width);
    case 7:
      return DivideRowWith<7, Wide>(columns, divide, sums, out, width);
    default:
      return DivideRowWith<0, Wide>(columns, divide, sums, out, width);
  }
}

}  // namespace

template <typename Sum>
void AreaStretch::DivideRow(const Sum* sums, uint8_t* out, int32_t width) const {
  if constexpr (std::is_same_v<Sum, uint16_t>) {
    // `Prepare` sets `paired_` only together with 16-bit sums, so the other widths need no such
    // test.
    if (paired_) return pairedKernel_.DivideRow(sums, out, width, divider_);
  }
  // 32 bits hold 255 times the divisor only up to a divisor of 16843009; beyond that the weighted
  // sums need 64.
  if (divider_.narrow())
    DivideRowWithTaps<uint32_t>(columns_, divider_, sums, out, width);
  else
    DivideRowWithTaps<uint64_t>(columns_, divider_, sums, out, width);
}

// Assigning a fresh object frees the weights and scratch rows and also sets the held sizes back to
// 0, so the next `Prepare` for a real size makes everything again.
void AreaStretch::Release() { *this = AreaStretch(); }

}  // namespace tallowick
