// The three drawings of YCbCr pictures: the smoothing against the definition
// worked out by brute force, the drawings without smoothing against the RGB
// drawings, and turns, layouts, instruction sets and bands against each
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/pictures/bitmap_types.h"
#include "scaler/banded_drawing.h"
#include "scaler/bgr_drawing/centred_copy.h"
#include "scaler/bgr_drawing/nearest_stretch.h"
#include "scaler/colours/ycbcr_to_bgr.h"
#include "scaler/planar_drawing/planar_area_stretch.h"
#include "scaler/planar_drawing/planar_point_sampling.h"
#include "scaler/row_workers.h"
#include "support/test_picture.h"
#include "test_planes.h"

namespace tallowick {
namespace {

using testing::ChromaSize;
using testing::IsRounded;
using testing::MakePlane;
using testing::NoiseSample;
using testing::Plane;
using testing::SampleKind;
using testing::TestPlanes;
using testing::TurnPlane;

const ChromaLayout allLayouts[] = {ChromaLayout::yuv420, ChromaLayout::yuv422, ChromaLayout::yuv444,
                                   ChromaLayout::nv12, ChromaLayout::yuv440};
const int32_t allTurns[] = {0, 90, 180, 270};

std::string LayoutName(ChromaLayout layout) {
  switch (layout) {
    case ChromaLayout::yuv420:
      return "4:2:0";
    case ChromaLayout::yuv422:
      return "4:2:2";
    case ChromaLayout::yuv444:
      return "4:4:4";
    case ChromaLayout::nv12:
      return "NV12";
    case ChromaLayout::yuv440:
      return "4:4:0";
  }
  return "?";
}

// A picture's three planes, and the same in memory as a decoder lays them.
struct PlanesPicture {
  Plane luma, cb, cr;
  TestPlanes planes;

  PlanesPicture(ChromaLayout layout, Plane lumaPlane, Plane cbPlane, Plane crPlane,
                SampleKind samples = testing::eightBits)
      : luma(std::move(lumaPlane)),
        cb(std::move(cbPlane)),
        cr(std::move(crPlane)),
        planes(layout, luma, cb, cr, 13, samples) {}
};

using testing::SampleFunction;

PlanesPicture MakeTestPicture(ChromaLayout layout, int32_t width, int32_t height,
                              const SampleFunction& luma, const SampleFunction& cb,
                              const SampleFunction& cr, SampleKind samples = testing::eightBits) {
  int32_t chromaWidth = 0, chromaHeight = 0;
  ChromaSize(layout, width, height, chromaWidth, chromaHeight);
  return PlanesPicture(layout, MakePlane(width, height, luma),
                       MakePlane(chromaWidth, chromaHeight, cb),
                       MakePlane(chromaWidth, chromaHeight, cr), samples);
}

PlanesPicture NoiseLayoutPicture(ChromaLayout layout, int32_t width, int32_t height,
                                 SampleKind samples = testing::eightBits) {
  const int32_t bits = samples.bits;
  return MakeTestPicture(
      layout, width, height, [bits](int32_t x, int32_t y) { return NoiseSample(x, y, 1, bits); },
      [bits](int32_t x, int32_t y) { return NoiseSample(x, y, 2, bits); },
      [bits](int32_t x, int32_t y) { return NoiseSample(x, y, 3, bits); }, samples);
}

// The same picture turned beforehand by `turn`, in `layout` (the layout of
// the turned planes).
PlanesPicture TurnedBeforehand(const PlanesPicture& picture, ChromaLayout layout, int32_t turn) {
  return PlanesPicture(layout, TurnPlane(picture.luma, turn), TurnPlane(picture.cb, turn),
                       TurnPlane(picture.cr, turn));
}

// A canvas of its own, filled with `fill` so that pixels left alone show.
struct TestCanvas {
  int32_t width, height;
  std::vector<uint8_t> pixels;

  TestCanvas(int32_t w, int32_t h, uint8_t fill = 0x77)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, fill) {}
  CanvasPixels View() { return CanvasPixels{pixels.data(), width, height}; }
  const uint8_t* At(int32_t x, int32_t y) { return View().Row(y) + static_cast<size_t>(x) * 3; }
};

struct SizeCase {
  int32_t width, height;              // of the picture as stored
  int32_t canvasWidth, canvasHeight;  // multiples of 8
};

std::string DescribeCase(ChromaLayout layout, int32_t turn, const SizeCase& size) {
  return LayoutName(layout) + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
         " turned " + std::to_string(turn) + " onto " + std::to_string(size.canvasWidth) + "x" +
         std::to_string(size.canvasHeight);
}

// One drawing object for all cases in turn, so that anything kept from an
// earlier size or sample kind shows; each layout and turn, with samples of 8
// bits and of more; sizes that halve, shrink by fractions, enlarge, and need
// sums wider than 16 bits (at 10 bits already from 64 rows a canvas row).
TEST(PlanarAreaStretchTest, EveryCanvasPixelIsTheAreaAverageOfEachPlane) {
  const SizeCase sizes[] = {
      {64, 48, 32, 24}, {33, 17, 16, 8},   {17, 9, 40, 24},  {97, 61, 24, 16},
      {30, 600, 16, 8}, {24, 1081, 8, 16}, {1081, 24, 8, 8}, {7, 5, 8, 8},
  };
  std::vector<SampleKind> kinds = {testing::eightBits};
  kinds.insert(kinds.end(), std::begin(testing::deepSamples), std::end(testing::deepSamples));
  PlanarAreaStretch stretch;
  size_t index = 0;
  for (const SampleKind& samples : kinds) {
    for (const SizeCase& size : sizes) {
      for (const ChromaLayout layout : allLayouts) {
        const PlanesPicture picture = NoiseLayoutPicture(layout, size.width, size.height, samples);
        for (const int32_t turn : allTurns) {
          SCOPED_TRACE(DescribeCase(layout, turn, size) + ", " + samples.name);
          const testing::Colours colours =
              testing::allColours[index++ % std::size(testing::allColours)];
          const PlanarPicture view = picture.planes.View(colours.matrix, colours.range, turn);
          TestCanvas canvas(size.canvasWidth, size.canvasHeight);
          stretch.Prepare(view, canvas.width, canvas.height, 1);
          stretch.DrawRows(view, canvas.View(), 0, canvas.height, 0);
          const Plane luma = TurnPlane(picture.luma, turn);
          const Plane cb = TurnPlane(picture.cb, turn);
          const Plane cr = TurnPlane(picture.cr, turn);
          // Samples to levels of the 8-bit scale.
          const double level = std::ldexp(1.0, 8 - samples.bits);
          for (int32_t Y = 0; Y < canvas.height; ++Y) {
            for (int32_t X = 0; X < canvas.width; ++X) {
              const testing::ExactColour exact = testing::ToBgr(
                  level * testing::AreaAverage(luma, canvas.width, canvas.height, X, Y),
                  level * testing::AreaAverage(cb, canvas.width, canvas.height, X, Y),
                  level * testing::AreaAverage(cr, canvas.width, canvas.height, X, Y),
                  colours.matrix, colours.range, samples.bits);
              const uint8_t* out = canvas.At(X, Y);
              ASSERT_TRUE(IsRounded(out[0], exact.blue) && IsRounded(out[1], exact.green) &&
                          IsRounded(out[2], exact.red))
                  << "at " << X << "," << Y << " got " << +out[0] << "/" << +out[1] << "/"
                  << +out[2] << ", exact " << exact.blue << "/" << exact.green << "/" << exact.red;
            }
          }
        }
      }
    }
  }
}

// Draws `picture` with each of the three drawings onto canvases of its own.
using DrawFunction = std::function<void(const PlanarPicture&, TestCanvas&)>;

template <typename Drawing>
DrawFunction Draw(const Drawing& prototype) {
  return [prototype](const PlanarPicture& picture, TestCanvas& canvas) {
    Drawing drawing = prototype;
    drawing.Prepare(picture, canvas.width, canvas.height, 1);
    drawing.DrawRows(picture, canvas.View(), 0, canvas.height, 0);
  };
}

struct DrawingCase {
  const char* name;
  DrawFunction draw;
  bool anySize;  // whether odd sizes turn like the planes (see below)
};

// Chroma samples that cover two luma ones cover the same two after a half
// or quarter turn of an even size, but not of an odd one (the pairs shift
// by one); the smoothing takes each plane on its own and turns with it at
// any size.
const DrawingCase allDrawings[] = {
    {"smoothing", Draw(PlanarAreaStretch()), true},
    {"nearest", Draw(PlanarPointSampling(PointPlacement::nearestStretch)), false},
    {"centred", Draw(PlanarPointSampling(PointPlacement::centredCopy)), false}};

TEST(PlanarDrawingTest, TurnedPicturesAreThePictureTurnedBeforehand) {
  const SizeCase sizes[] = {{64, 48, 32, 24}, {40, 22, 48, 40}, {100, 62, 40, 32},
                            {33, 17, 16, 24}, {17, 9, 40, 24},  {1081, 24, 16, 8}};
  for (const DrawingCase& drawing : allDrawings) {
    for (const SizeCase& size : sizes) {
      const bool even = size.width % 2 == 0 && size.height % 2 == 0;
      for (const ChromaLayout layout : allLayouts) {
        const PlanesPicture picture = NoiseLayoutPicture(layout, size.width, size.height);
        for (const int32_t turn : {90, 180, 270}) {
          // 4:2:2 turned a quarter has its chroma halved down the columns, and
          // 4:4:0 along the rows: no layout of their own to compare with.
          if ((layout == ChromaLayout::yuv422 || layout == ChromaLayout::yuv440) && turn != 180)
            continue;
          if (!drawing.anySize && !even && layout != ChromaLayout::yuv444) continue;
          SCOPED_TRACE(std::string(drawing.name) + " " + DescribeCase(layout, turn, size));
          const PlanesPicture turned = TurnedBeforehand(picture, layout, turn);
          TestCanvas expected(size.canvasWidth, size.canvasHeight);
          TestCanvas actual(size.canvasWidth, size.canvasHeight);
          drawing.draw(turned.planes.View(ColourMatrix::bt601, ColourRange::limited, 0), expected);
          drawing.draw(picture.planes.View(ColourMatrix::bt601, ColourRange::limited, turn),
                       actual);
          ASSERT_EQ(actual.pixels, expected.pixels);
        }
      }
    }
  }
}

TEST(PlanarDrawingTest, SemiPlanarPicturesAreTheirPlanarOnes) {
  const SizeCase sizes[] = {{64, 48, 32, 24}, {33, 17, 16, 24}, {17, 9, 40, 24}};
  for (const DrawingCase& drawing : allDrawings) {
    for (const SizeCase& size : sizes) {
      const PlanesPicture planar =
          NoiseLayoutPicture(ChromaLayout::yuv420, size.width, size.height);
      const PlanesPicture semiPlanar(ChromaLayout::nv12, planar.luma, planar.cb, planar.cr);
      for (const int32_t turn : allTurns) {
        SCOPED_TRACE(std::string(drawing.name) + " " +
                     DescribeCase(ChromaLayout::nv12, turn, size));
        TestCanvas expected(size.canvasWidth, size.canvasHeight);
        TestCanvas actual(size.canvasWidth, size.canvasHeight);
        drawing.draw(planar.planes.View(ColourMatrix::bt709, ColourRange::full, turn), expected);
        drawing.draw(semiPlanar.planes.View(ColourMatrix::bt709, ColourRange::full, turn), actual);
        ASSERT_EQ(actual.pixels, expected.pixels);
      }
    }
  }
}

// Samples of more bits that hold the same levels as 8-bit ones (limited
// range, the low bits zero) give each drawing the same canvas, whatever the
// layout, turn and storage of their words.
TEST(PlanarDrawingTest, DeeperSamplesOfTheSameLevelsGiveTheSameCanvas) {
  const SizeCase sizes[] = {{64, 48, 32, 24}, {33, 17, 40, 24}, {1081, 24, 16, 8}};
  for (const DrawingCase& drawing : allDrawings) {
    for (const SizeCase& size : sizes) {
      for (const ChromaLayout layout : allLayouts) {
        const PlanesPicture picture = NoiseLayoutPicture(layout, size.width, size.height);
        for (const SampleKind& samples : testing::deepSamples) {
          const auto deeper = [&samples](const Plane& plane) {
            Plane deep = plane;
            for (uint16_t& value : deep.values)
              value = static_cast<uint16_t>(value << (samples.bits - 8));
            return deep;
          };
          const PlanesPicture deep(layout, deeper(picture.luma), deeper(picture.cb),
                                   deeper(picture.cr), samples);
          for (const int32_t turn : allTurns) {
            SCOPED_TRACE(std::string(drawing.name) + " " + DescribeCase(layout, turn, size) + ", " +
                         samples.name);
            TestCanvas expected(size.canvasWidth, size.canvasHeight);
            TestCanvas actual(size.canvasWidth, size.canvasHeight);
            drawing.draw(picture.planes.View(ColourMatrix::bt709, ColourRange::limited, turn),
                         expected);
            drawing.draw(deep.planes.View(ColourMatrix::bt709, ColourRange::limited, turn), actual);
            ASSERT_EQ(actual.pixels, expected.pixels);
          }
        }
      }
    }
  }
}

// The whole smoothing with every instruction set against the plain loops,
// on every kind of axis the kernels have a form for (16-bit sums in and out
// of the signed range, 32-bit sums, one to three blocks of taps, runs of
// cells of turned pictures), for samples of 8 bits and of more.
TEST(PlanarAreaStretchTest, EveryInstructionSetGivesThePlainCanvas) {
  const SizeCase sizes[] = {{1920, 1080, 320, 240}, {640, 480, 320, 240}, {3840, 200, 320, 8},
                            {317, 237, 320, 240},   {40, 257, 24, 8},     {33, 1081, 16, 8},
                            {7680, 16, 320, 8},     {640, 544, 320, 8}};
  std::vector<SampleKind> kinds = {testing::eightBits};
  kinds.insert(kinds.end(), std::begin(testing::deepSamples), std::end(testing::deepSamples));
  for (const SampleKind& samples : kinds)
    for (const SizeCase& size : sizes) {
      for (const ChromaLayout layout : {ChromaLayout::yuv420, ChromaLayout::nv12}) {
        const PlanesPicture picture = NoiseLayoutPicture(layout, size.width, size.height, samples);
        for (const int32_t turn : {0, 90}) {
          const PlanarPicture view =
              picture.planes.View(ColourMatrix::bt709, ColourRange::limited, turn);
          PlanarAreaStretch stretch;
          stretch.Prepare(view, size.canvasWidth, size.canvasHeight, 1);
          TestCanvas expected(size.canvasWidth, size.canvasHeight);
          stretch.DrawRows(view, expected.View(), 0, size.canvasHeight, 0,
                           VectorInstructions::plain);
          for (const VectorInstructions instructions :
               {VectorInstructions::sse2, VectorInstructions::avx2}) {
            if (!HasVectorInstructions(instructions)) continue;
            SCOPED_TRACE(DescribeCase(layout, turn, size) + ", " + samples.name +
                         ", instructions " + std::to_string(static_cast<int>(instructions)));
            TestCanvas actual(size.canvasWidth, size.canvasHeight);
            stretch.DrawRows(view, actual.View(), 0, size.canvasHeight, 0, instructions);
            ASSERT_EQ(actual.pixels, expected.pixels);
          }
        }
      }
    }
}

// Bands of any size, drawn in any order by any worker, give the canvas of
// one drawing of all rows; and so do workers sharing the bands out among
// threads while a reader waits for them top first.
TEST(PlanarDrawingTest, BandsDrawnByAnyWorkerInAnyOrderGiveTheSameCanvas) {
  std::mt19937 noise(9);
  const SizeCase size{700, 500, 320, 240};
  const PlanesPicture picture = NoiseLayoutPicture(ChromaLayout::yuv420, size.width, size.height);
  for (const int32_t turn : allTurns) {
    const PlanarPicture view = picture.planes.View(ColourMatrix::bt601, ColourRange::limited, turn);
    PlanarAreaStretch stretch;
    PlanarPointSampling nearest(PointPlacement::nearestStretch);
    PlanarPointSampling centred(PointPlacement::centredCopy);
    const unsigned workers = 3;
    stretch.Prepare(view, size.canvasWidth, size.canvasHeight, workers);
    nearest.Prepare(view, size.canvasWidth, size.canvasHeight, workers);
    centred.Prepare(view, size.canvasWidth, size.canvasHeight, workers);
    // Drawing rows of a canvas with `drawing`, as one of its workers.
    const auto bandsOf = [&view](auto& drawing) {
      return [&view, &drawing](const CanvasPixels& canvas, int32_t begin, int32_t end,
                               unsigned worker) {
        drawing.DrawRows(view, canvas, begin, end, worker);
      };
    };
    using Bands = std::function<void(const CanvasPixels&, int32_t, int32_t, unsigned)>;
    const std::pair<const char*, Bands> drawings[] = {{"smoothing", bandsOf(stretch)},
                                                      {"nearest", bandsOf(nearest)},
                                                      {"centred", bandsOf(centred)}};
    for (const auto& [name, draw] : drawings) {
      SCOPED_TRACE(std::string(name) + " turned " + std::to_string(turn));
      TestCanvas whole(size.canvasWidth, size.canvasHeight);
      draw(whole.View(), 0, size.canvasHeight, 0);
      // Bands of 1 to 40 rows, shuffled, each by a worker picked at random.
      std::vector<std::pair<int32_t, int32_t>> bands;
      for (int32_t begin = 0; begin < size.canvasHeight;) {
        const int32_t end =
            std::min(size.canvasHeight, begin + 1 + static_cast<int32_t>(noise() % 40));
        bands.emplace_back(begin, end);
        begin = end;
      }
      std::shuffle(bands.begin(), bands.end(), noise);
      TestCanvas banded(size.canvasWidth, size.canvasHeight);
      for (const auto& [begin, end] : bands) draw(banded.View(), begin, end, noise() % workers);
      ASSERT_EQ(banded.pixels, whole.pixels);

      RowWorkers team;
      team.Resize(workers);
      BandedDrawing drawing;
      TestCanvas shared(size.canvasWidth, size.canvasHeight);
      const BandedDrawing::DrawBand band = [&, draw = draw](int32_t begin, int32_t end,
                                                            unsigned worker) {
        draw(shared.View(), begin, end, worker);
      };
      const std::function<void(unsigned)> share = [&](unsigned worker) {
        drawing.DrawBands(worker);
      };
      drawing.Begin(size.canvasHeight, 16, &band);
      team.Offer(share);
      drawing.Finish();
      team.Withdraw();
      ASSERT_EQ(shared.pixels, whole.pixels);
    }
  }
}

// One pixel converted as the drawings convert it.
testing::Colour ConvertedToBgr(const YCbCrToBgr& convert, uint8_t y, uint8_t cb, uint8_t cr) {
  const int bits = YCbCrToBgr::fractionBits;
  const uint16_t values[3] = {static_cast<uint16_t>(y << bits), static_cast<uint16_t>(cb << bits),
                              static_cast<uint16_t>(cr << bits)};
  uint8_t bgr[3];
  convert.ConvertRow(&values[0], &values[1], &values[2], 1, bgr, VectorInstructions::plain);
  return testing::Colour{bgr[0], bgr[1], bgr[2]};
}

// The shown picture in RGB: each pixel the conversion of its luma sample and
// the chroma samples covering that sample where it is stored.
testing::TestPicture ShownInRgb(const PlanesPicture& picture, const PlanarPicture& view) {
  const YCbCrToBgr convert(view.format.colours.matrix, view.format.colours.range);
  return testing::MakePicture(view.shownWidth(), view.shownHeight(), [&](int32_t x, int32_t y) {
    int32_t storedX = 0, storedY = 0;
    testing::StoredFromShown(view.format.clockwiseTurn, view.width, view.height, x, y, storedX,
                             storedY);
    const int32_t chromaX = storedX >> view.chromaColumnShift();
    const int32_t chromaY = storedY >> view.chromaRowShift();
    return ConvertedToBgr(convert, picture.luma.At(storedX, storedY),
                          picture.cb.At(chromaX, chromaY), picture.cr.At(chromaX, chromaY));
  });
}

// Whether every pixel differs from each pixel within two rows and columns
// of it, so that a drawing that takes a neighbour of the right pixel shows.
bool LocallyDistinct(const testing::TestPicture& rgb) {
  const int32_t width = rgb.header().biWidth, height = std::abs(rgb.header().biHeight);
  const int32_t stride = DibRowStride(width, 24);
  const auto at = [&](int32_t x, int32_t y) {
    const uint8_t* p = rgb.bits.data() + static_cast<size_t>(y) * stride + 3 * x;
    return testing::Colour{p[0], p[1], p[2]};
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t dy = 0; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          if ((dy == 0 && dx <= 0) || y + dy >= height || x + dx < 0 || x + dx >= width) continue;
          if (at(x, y) == at(x + dx, y + dy)) return false;
        }
  return true;
}

// Luma and chroma that code their positions, within ranges that convert
// without clipping.
PlanesPicture PositionPicture(ChromaLayout layout, int32_t width, int32_t height) {
  return MakeTestPicture(
      layout, width, height,
      [](int32_t x, int32_t y) { return static_cast<uint8_t>(64 + (7 * x + 13 * y) % 128); },
      [](int32_t x, int32_t y) { return static_cast<uint8_t>(96 + (5 * x + 11 * y) % 64); },
      [](int32_t x, int32_t y) { return static_cast<uint8_t>(96 + (3 * x + 17 * y) % 64); });
}

// Without smoothing and without size adjustment the pixels are those the RGB
// drawings choose from the same picture in RGB; canvas pixels the centred
// picture does not cover are left alone.
TEST(PlanarDrawingTest, DrawingsWithoutSmoothingChooseThePixelsOfTheRgbDrawings) {
  const SizeCase sizes[] = {{640, 480, 320, 240}, {317, 237, 320, 240}, {325, 245, 320, 240},
                            {160, 120, 320, 240}, {700, 500, 320, 240}, {33, 17, 40, 16},
                            {1081, 9, 64, 8}};
  for (const SizeCase& size : sizes) {
    for (const ChromaLayout layout : allLayouts) {
      const PlanesPicture picture = PositionPicture(layout, size.width, size.height);
      for (const int32_t turn : allTurns) {
        SCOPED_TRACE(DescribeCase(layout, turn, size));
        const PlanarPicture view =
            picture.planes.View(ColourMatrix::bt601, ColourRange::full, turn);
        const testing::TestPicture rgb = ShownInRgb(picture, view);
        // A turn keeps every pixel's neighbours: checked once per picture.
        if (turn == 0) {
          ASSERT_TRUE(LocallyDistinct(rgb));
        }
        SourcePicture source;
        source.bits = rgb.bits.data();
        source.width = view.shownWidth();
        source.height = view.shownHeight();
        source.stride = DibRowStride(source.width, 24);

        TestCanvas expected(size.canvasWidth, size.canvasHeight);
        TestCanvas actual(size.canvasWidth, size.canvasHeight);
        NearestStretch nearest;
        nearest.Prepare(source.width, source.height, expected.width, expected.height);
        nearest.DrawRows(source, expected.View(), 0, expected.height);
        Draw(PlanarPointSampling(PointPlacement::nearestStretch))(view, actual);
        ASSERT_EQ(actual.pixels, expected.pixels) << "nearest";

        TestCanvas expectedCentred(size.canvasWidth, size.canvasHeight);
        TestCanvas actualCentred(size.canvasWidth, size.canvasHeight);
        DrawCentred(source, expectedCentred.View());
        Draw(PlanarPointSampling(PointPlacement::centredCopy))(view, actualCentred);
        ASSERT_EQ(actualCentred.pixels, expectedCentred.pixels) << "centred";
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
