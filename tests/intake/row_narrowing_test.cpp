// RowNarrowing: each narrowed sample is the exact area average of its part
// of the row, rounded to nearest, for whole and broken factors, odd widths,
// bytes and words; and an area stretch of the narrowed row over a whole
// fraction of its columns gives the same averages as one of the whole row,
// to the rounding of the narrowed samples.
#include "intake/pictures/row_narrowing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tallowick {
namespace {

// A row of grain over slow waves and sharp steps, as a picture's row has.
template <typename Sample>
std::vector<Sample> RowOf(int width, int most, std::mt19937& random) {
  std::vector<Sample> row(static_cast<size_t>(width));
  std::uniform_int_distribution<int> grain(-most / 16, most / 16);
  for (int x = 0; x < width; ++x) {
    const double wave = 0.5 + 0.3 * std::sin(x / 13.0) + ((x / 7) % 5 == 0 ? 0.2 : -0.2);
    row[static_cast<size_t>(x)] =
        static_cast<Sample>(std::clamp(static_cast<int>(wave * most) + grain(random), 0, most));
  }
  return row;
}

// The average of `row` over [left, right) of its columns, the ends where
// they fall inside a column counting that column's part.
template <typename Sample>
double AreaAverage(const std::vector<Sample>& row, double left, double right) {
  double sum = 0;
  for (size_t x = static_cast<size_t>(std::floor(left)); x < row.size() && x < right; ++x) {
    const double part = std::min<double>(x + 1, right) - std::max<double>(x, left);
    if (part > 0) sum += part * row[x];
  }
  return sum / (right - left);
}

// Columns of `row` over `columns` equal parts of it.
template <typename Sample>
std::vector<double> Stretched(const std::vector<Sample>& row, int columns) {
  std::vector<double> out;
  const double step = static_cast<double>(row.size()) / columns;
  for (int i = 0; i < columns; ++i) out.push_back(AreaAverage(row, i * step, (i + 1) * step));
  return out;
}

struct Widths {
  int from;
  int to;
};

// From and to: whole factors (with a loop of their own and above them),
// broken ones, odd widths, a single column.
constexpr Widths kWidths[] = {{1920, 640}, {960, 320},  {1280, 640}, {1920, 480}, {1920, 384},
                              {1920, 320}, {1680, 240}, {1920, 240}, {1800, 200}, {1440, 640},
                              {720, 320},  {1917, 640}, {959, 320},  {1001, 334}, {641, 640},
                              {37, 5},     {9, 1}};

template <typename Sample>
void CheckEveryColumn(int most) {
  std::mt19937 random(7);
  for (const Widths& w : kWidths) {
    SCOPED_TRACE(std::to_string(w.from) + " to " + std::to_string(w.to));
    const RowNarrowing narrowing(w.from, w.to);
    const std::vector<Sample> row = RowOf<Sample>(w.from, most, random);
    // Guards on either side catch a write beyond the narrowed row.
    std::vector<Sample> out(static_cast<size_t>(w.to) + 2, 0x5A);
    narrowing.Narrow(row.data(), out.data() + 1);
    EXPECT_EQ(out.front(), 0x5A);
    EXPECT_EQ(out.back(), 0x5A);
    const std::vector<double> exact = Stretched(row, w.to);
    int wrong = 0;
    for (int j = 0; j < w.to; ++j) {
      // Rounded to nearest; a half (within the doubles' error) either way.
      const double error =
          std::fabs(out[static_cast<size_t>(j) + 1] - exact[static_cast<size_t>(j)]);
      if (error > 0.5 + 1e-9) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(RowNarrowing, EachColumnIsTheRoundedAreaAverageOfItsPart) {
  {
    SCOPED_TRACE("bytes");
    CheckEveryColumn<uint8_t>(255);
  }
  {
    SCOPED_TRACE("10-bit words");
    CheckEveryColumn<uint16_t>(1023);
  }
  {
    SCOPED_TRACE("16-bit words");
    CheckEveryColumn<uint16_t>(65535);
  }
}

// The rows narrowed to a whole multiple of the canvas columns, then
// stretched over them, give the stretch of the whole rows within the
// narrowed samples' rounding (half a level); narrowed to a width that is
// no multiple of them, they would not (the check of that shows the test can
// tell).
TEST(RowNarrowing, StretchOfTheNarrowedRowIsTheStretchOfTheWholeRow) {
  const struct {
    int from;
    int columns;
    int multiple;
  } cases[] = {{1920, 320, 2}, {1440, 320, 2}, {1917, 320, 2}, {1919, 321, 1},
               {1920, 480, 2}, {1920, 160, 2}, {1280, 320, 3}, {720, 160, 2}};
  std::mt19937 random(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " over " + std::to_string(c.columns));
    const std::vector<uint8_t> row = RowOf<uint8_t>(c.from, 255, random);
    const std::vector<double> whole = Stretched(row, c.columns);
    const int to = c.columns * c.multiple;
    std::vector<uint8_t> narrowed(static_cast<size_t>(to));
    RowNarrowing(c.from, to).Narrow(row.data(), narrowed.data());
    const std::vector<double> fromNarrowed = Stretched(narrowed, c.columns);
    double worst = 0;
    for (int i = 0; i < c.columns; ++i)
      worst = std::max(
          worst, std::fabs(fromNarrowed[static_cast<size_t>(i)] - whole[static_cast<size_t>(i)]));
    EXPECT_LE(worst, 0.5 + 1e-9);
  }
  // A width between multiples: the canvas columns' edges fall inside
  // narrowed samples, and the stretch is smeared by more than the rounding.
  const std::vector<uint8_t> row = RowOf<uint8_t>(1920, 255, random);
  std::vector<uint8_t> narrowed(500);
  RowNarrowing(1920, 500).Narrow(row.data(), narrowed.data());
  const std::vector<double> whole = Stretched(row, 320);
  const std::vector<double> fromNarrowed = Stretched(narrowed, 320);
  double worst = 0;
  for (int i = 0; i < 320; ++i)
    worst = std::max(
        worst, std::fabs(fromNarrowed[static_cast<size_t>(i)] - whole[static_cast<size_t>(i)]));
  EXPECT_GT(worst, 2.0);
}

}  // namespace
}  // namespace tallowick
