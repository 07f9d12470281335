// Pictures whose rows were narrowed, every plane, to the columns the frame
// scaler says its drawing averages them into (4:2:0 then 4:4:0, 4:2:2
// 4:4:4) are drawn as the whole pictures are, to the rounding of the
// narrowed samples: on canvases of other sizes, with the shape kept (pixels
// of other shapes, a turned picture), for odd widths and broken factors;
// the drawings that take each sample on their own say they average none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "intake/pictures/row_narrowing.h"
#include "scaler/frame_scaler.h"
#include "test_planes.h"

namespace tallowick {
namespace {

using testing::MakePlane;
using testing::NoiseSample;
using testing::Plane;
using testing::TestPlanes;

// Grain over bars with sharp edges, in each plane.
Plane GrainAndBars(int32_t width, int32_t height, uint32_t seed) {
  return MakePlane(width, height, [seed](int32_t x, int32_t y) {
    const int bar = (x / 23 + y / 41) % 3 == 0 ? 120 : 0;
    return static_cast<uint16_t>(60 + bar + NoiseSample(x, y, seed) % 48);
  });
}

// `plane`'s rows narrowed to `width` columns.
Plane Narrowed(const Plane& plane, int32_t width) {
  const RowNarrowing narrowing(plane.width, width);
  Plane narrowed;
  narrowed.width = width;
  narrowed.height = plane.height;
  std::vector<uint8_t> row(static_cast<size_t>(plane.width));
  std::vector<uint8_t> out(static_cast<size_t>(width));
  for (int32_t y = 0; y < plane.height; ++y) {
    for (int32_t x = 0; x < plane.width; ++x) row[static_cast<size_t>(x)] = plane.At(x, y);
    narrowing.Narrow(row.data(), out.data());
    narrowed.values.insert(narrowed.values.end(), out.begin(), out.end());
  }
  return narrowed;
}

struct CanvasCase {
  const char* what;
  int32_t width;  // of the picture as stored
  int32_t height;
  ChromaLayout layout;
  int32_t turn;
  int32_t canvasWidth;
  int32_t canvasHeight;
  bool keepShape;
  PixelAspect pixelAspect;
};

TEST(NarrowedPlanes, DrawnAsTheWholePicturesToTheNarrowedSamplesRounding) {
  const CanvasCase cases[] = {
      {"1080i on the default canvas", 1920, 1080, ChromaLayout::yuv420, 0, 320, 240, false, {}},
      {"1080i, the shape kept", 1920, 1080, ChromaLayout::yuv420, 0, 320, 240, true, {}},
      {"HDV, pixels a third wider, the shape kept",
       1440,
       1080,
       ChromaLayout::yuv420,
       0,
       320,
       240,
       true,
       {4, 3}},
      {"4:2:2 on a larger canvas", 1920, 1080, ChromaLayout::yuv422, 0, 640, 480, false, {}},
      {"4:4:4 of an odd width", 1437, 576, ChromaLayout::yuv444, 0, 320, 240, false, {}},
      {"stored on its side, the shape kept",
       1080,
       1920,
       ChromaLayout::yuv420,
       90,
       320,
       240,
       true,
       {}},
      {"upside down, an odd width", 1921, 1080, ChromaLayout::yuv420, 180, 320, 240, false, {}},
  };
  for (const CanvasCase& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t chromaWidth = 0, chromaHeight = 0;
    testing::ChromaSize(c.layout, c.width, c.height, chromaWidth, chromaHeight);
    const Plane luma = GrainAndBars(c.width, c.height, 1);
    const Plane cb = GrainAndBars(chromaWidth, chromaHeight, 2);
    const Plane cr = GrainAndBars(chromaWidth, chromaHeight, 3);
    const TestPlanes whole(c.layout, luma, cb, cr);
    const PlanarPicture wholeView = whole.View(ColourMatrix::bt709, ColourRange::limited, c.turn);

    FrameScaler scaler;
    ASSERT_TRUE(
        scaler.CreateCanvas(c.canvasWidth, c.canvasHeight, true, true, c.keepShape, c.pixelAspect));
    const int32_t columns = scaler.AreaColumnsOf(wholeView);
    ASSERT_GT(columns, 0);
    ASSERT_LT(columns, c.width);
    const TestPlanes narrowed(NarrowedLayout(c.layout), Narrowed(luma, columns),
                              Narrowed(cb, columns), Narrowed(cr, columns));
    PlanarPicture narrowedView = narrowed.View(ColourMatrix::bt709, ColourRange::limited, c.turn);
    narrowedView.narrowedFrom = c.width;
    ASSERT_EQ(narrowedView.chromaWidth(), columns);
    ASSERT_TRUE(narrowedView.drawable());

    const size_t bytes = static_cast<size_t>(c.canvasWidth) * c.canvasHeight * 3;
    const FrameImage wholeImage = scaler.PrepareImage(wholeView);
    const std::vector<uint8_t> expected(wholeImage.pixels, wholeImage.pixels + bytes);
    const FrameImage narrowedImage = scaler.PrepareImage(narrowedView);
    const std::vector<uint8_t> shown(narrowedImage.pixels, narrowedImage.pixels + bytes);
    // The colours of averages within half a level of the exact ones: within
    // two levels each, and one at most on average.
    int worst = 0;
    long total = 0;
    for (size_t b = 0; b < bytes; ++b) {
      const int difference = std::abs(int{shown[b]} - int{expected[b]});
      worst = std::max(worst, difference);
      total += difference;
    }
    EXPECT_LE(worst, 2);
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(bytes), 0.5);
  }
}

TEST(NarrowedPlanes, DrawingsThatTakeEachSampleAverageNoColumns) {
  const TestPlanes planes(ChromaLayout::yuv420, GrainAndBars(64, 32, 1), GrainAndBars(32, 16, 2),
                          GrainAndBars(32, 16, 3));
  const PlanarPicture view = planes.View(ColourMatrix::bt709, ColourRange::limited, 0);
  for (const bool smoothing : {true, false}) {
    for (const bool adjustSize : {true, false}) {
      SCOPED_TRACE(std::string(smoothing ? "smoothed" : "nearest") +
                   (adjustSize ? ", stretched" : ", centred"));
      FrameScaler scaler;
      EXPECT_EQ(scaler.AreaColumnsOf(view), 0);  // no canvas yet
      ASSERT_TRUE(scaler.CreateCanvas(16, 8, smoothing, adjustSize));
      EXPECT_EQ(scaler.AreaColumnsOf(view), smoothing && adjustSize ? 16 : 0);
    }
  }
}

}  // namespace
}  // namespace tallowick
