// What a drawing does with the canvas, as the frame scaler tells it before
// drawing: a picture passed through is its own pixels; one that overwrites
// the canvas gives the same image on a fresh canvas, drawn by its thread
// alone, as on the run's canvas after other pictures; on one that reads the
// canvas, an earlier picture shows, as it does on a canvas made a copy of
// the run's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scaler/frame_scaler.h"
#include "support/test_picture.h"
#include "test_planes.h"

namespace tallowick {
namespace {

using Use = FrameScaler::CanvasUse;
using testing::Colour;
using testing::MakePicture;
using testing::MakePlane;
using testing::NoiseSample;
using testing::TestPicture;
using testing::TestPlanes;

constexpr int32_t canvasWidth = 32;
constexpr int32_t canvasHeight = 16;

TestPicture NoisePicture(int32_t width, int32_t height, uint32_t seed) {
  return MakePicture(width, height, [seed](int32_t x, int32_t y) {
    return Colour{static_cast<uint8_t>(NoiseSample(x, y, seed)),
                  static_cast<uint8_t>(NoiseSample(x, y, seed + 1)),
                  static_cast<uint8_t>(NoiseSample(x, y, seed + 2))};
  });
}

TestPlanes NoisePlanes(int32_t width, int32_t height, uint32_t seed) {
  int32_t chromaWidth = 0, chromaHeight = 0;
  testing::ChromaSize(ChromaLayout::yuv420, width, height, chromaWidth, chromaHeight);
  auto noise = [](uint32_t s) {
    return [s](int32_t x, int32_t y) { return NoiseSample(x, y, s); };
  };
  return TestPlanes(ChromaLayout::yuv420, MakePlane(width, height, noise(seed)),
                    MakePlane(chromaWidth, chromaHeight, noise(seed + 1)),
                    MakePlane(chromaWidth, chromaHeight, noise(seed + 2)));
}

std::vector<uint8_t> Bytes(const FrameImage& image) {
  return std::vector<uint8_t>(image.pixels, image.pixels + size_t{canvasWidth} * canvasHeight * 3);
}

struct Picture {
  const char* name;
  int32_t width;
  int32_t height;
  bool planar;
  int32_t turn = 0;
};

struct Settings {
  const char* name;
  bool smoothing;
  bool adjustSize;
  bool keepShape;
};

// The use each picture is expected to have under each of the settings, in
// the order of `pictures`.
struct Expectation {
  Settings settings;
  std::vector<Use> uses;
};

TEST(CanvasUseTest, EachDrawingDoesWithTheCanvasWhatTheScalerSays) {
  const Picture pictures[] = {
      {"rows of the canvas size", 32, 16, false},
      {"larger rows", 64, 40, false},
      {"smaller rows", 16, 8, false},
      {"rows as wide and less high", 40, 12, false},
      {"larger planes", 48, 24, true},
      {"smaller planes", 16, 8, true},
      {"planes turned a quarter", 20, 40, true, 90},
  };
  const std::vector<Expectation> expectations = {
      {{"smoothed", true, true, false},
       {Use::none, Use::overwrites, Use::overwrites, Use::overwrites, Use::overwrites,
        Use::overwrites, Use::overwrites}},
      {{"nearest", false, true, false},
       {Use::none, Use::overwrites, Use::overwrites, Use::overwrites, Use::overwrites,
        Use::overwrites, Use::overwrites}},
      {{"shape kept", true, true, true},
       {Use::none, Use::overwrites, Use::overwrites, Use::overwrites, Use::overwrites,
        Use::overwrites, Use::overwrites}},
      {{"centred", true, false, false},
       {Use::none, Use::overwrites, Use::reads, Use::reads, Use::overwrites, Use::reads,
        Use::overwrites}},
  };
  for (const Expectation& expectation : expectations) {
    const Settings& s = expectation.settings;
    FrameScaler canvas;
    ASSERT_TRUE(
        canvas.CreateCanvas(canvasWidth, canvasHeight, s.smoothing, s.adjustSize, s.keepShape));
    for (size_t i = 0; i < std::size(pictures); ++i) {
      const Picture& p = pictures[i];
      SCOPED_TRACE(std::string(s.name) + ", " + p.name);
      // Something else on the canvas first, of another shape.
      const TestPicture before = NoisePicture(24, 30, 100 + static_cast<uint32_t>(i));
      canvas.PrepareImage(before.header(), before.bits.data());
      const std::vector<uint8_t> left = Bytes(canvas.CanvasImage());

      FrameScaler fresh, copy;
      ASSERT_TRUE(fresh.CreateCanvasDrawnAlone(canvas.settings()));
      ASSERT_TRUE(copy.CreateCanvasDrawnAlone(canvas.settings()));
      copy.CopyCanvasFrom(canvas);
      const TestPicture rows = NoisePicture(p.width, p.height, static_cast<uint32_t>(i));
      const TestPlanes planes = NoisePlanes(p.width, p.height, static_cast<uint32_t>(i));
      const PlanarPicture view = planes.View(ColourMatrix::bt601, ColourRange::limited, p.turn);
      const Use use = p.planar ? canvas.UseOf(view) : canvas.UseOf(rows.header(), rows.bits.data());
      EXPECT_EQ(use, expectation.uses[i]);
      const FrameImage onCanvas = p.planar ? canvas.PrepareImage(view)
                                           : canvas.PrepareImage(rows.header(), rows.bits.data());
      const FrameImage alone =
          p.planar ? fresh.PrepareImage(view) : fresh.PrepareImage(rows.header(), rows.bits.data());
      const FrameImage onCopy =
          p.planar ? copy.PrepareImage(view) : copy.PrepareImage(rows.header(), rows.bits.data());
      switch (use) {
        case Use::none:
          EXPECT_EQ(onCanvas.pixels, rows.bits.data());
          EXPECT_EQ(Bytes(canvas.CanvasImage()), left) << "a picture passed through drew";
          break;
        case Use::overwrites:
          EXPECT_TRUE(Bytes(onCanvas) == Bytes(alone)) << "the images differ";
          break;
        case Use::reads:
          EXPECT_FALSE(Bytes(onCanvas) == Bytes(alone)) << "nothing of the canvas shows";
          break;
      }
      // A canvas made a copy of the run's draws what the run's does.
      if (use != Use::none) {
        EXPECT_TRUE(Bytes(onCopy) == Bytes(onCanvas)) << "the copy differs";
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
