// The picture's shape kept: the whole picture fitted inside the canvas in
// its own proportions (its pixels' shape and its turn included), centred, the
// rest black; for 24-bit pictures and for YCbCr planes, smoothed or not, on
// made-up pictures and on clips decoded through the graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "intake/decoded_file.h"
#include "intake/recording_sinks.h"
#include "intake/test_media.h"
#include "scaler/frame_scaler.h"
#include "support/temporary_folder.h"
#include "support/test_picture.h"
#include "test_planes.h"

namespace tallowick {
namespace {

using testing::Colour;
using testing::ImagePixel;

constexpr int32_t kCanvasWidth = 320;
constexpr int32_t kCanvasHeight = 240;

// Where the picture must land, as seen on screen.
struct Area {
  int32_t left, top, width, height;

  bool Holds(int32_t x, int32_t y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};

std::string At(int32_t x, int32_t y) { return "at " + std::to_string(x) + "," + std::to_string(y); }

// Every canvas pixel outside `area` black, every one inside it `inside`
// (within `slack` in each colour).
void ExpectPictureIn(const FrameImage& image, const Area& area, const Colour& inside,
                     int slack = 0) {
  for (int32_t y = 0; y < kCanvasHeight; ++y) {
    for (int32_t x = 0; x < kCanvasWidth; ++x) {
      const Colour pixel = ImagePixel(image, x, y);
      if (!area.Holds(x, y)) {
        ASSERT_EQ(pixel, Colour{}) << "bar " << At(x, y);
        continue;
      }
      ASSERT_LE(std::abs(pixel.blue - inside.blue), slack) << "picture " << At(x, y);
      ASSERT_LE(std::abs(pixel.green - inside.green), slack) << "picture " << At(x, y);
      ASSERT_LE(std::abs(pixel.red - inside.red), slack) << "picture " << At(x, y);
    }
  }
}

struct ShapeCase {
  const char* what;
  int32_t width, height;  // of the picture as shown
  PixelAspect pixelAspect;
  Area area;
};

// In this order on one canvas, so that each area differs from the one
// drawn before it, larger ones before smaller ones.
const ShapeCase kShapes[] = {
    {"anamorphic 4:3 (720 x 576, pixels 16:15)", 720, 576, {16, 15}, {0, 0, 320, 240}},
    {"16:9", 1920, 1080, {}, {0, 30, 320, 180}},
    {"9:16", 1080, 1920, {}, {92, 0, 135, 240}},
    {"720 x 576, square pixels", 720, 576, {}, {10, 0, 300, 240}},
    {"16:9 again", 1920, 1080, {}, {0, 30, 320, 180}},
    {"200 x 100, pixels twice as high as wide", 200, 100, {1, 2}, {40, 0, 240, 240}},
};

// One colour all over, so that every drawing of it gives that colour.
constexpr Colour kPictureColour{60, 140, 220};

TEST(FrameScalerKeptShapeTest, FitsRgbPicturesInsideTheCanvasCentredOnBlack) {
  for (const bool smoothing : {true, false}) {
    SCOPED_TRACE(smoothing ? "smoothed" : "not smoothed");
    for (const ShapeCase& shape : kShapes) {
      SCOPED_TRACE(shape.what);
      // A fresh canvas for each pixel shape, the same one within it.
      FrameScaler scaler;
      ASSERT_TRUE(scaler.CreateCanvas(kCanvasWidth, kCanvasHeight, smoothing, true, true,
                                      shape.pixelAspect));
      const testing::TestPicture picture = testing::MakePicture(
          shape.width, shape.height, [](int32_t, int32_t) { return kPictureColour; });
      ExpectPictureIn(scaler.PrepareImage(picture.header(), picture.bits.data()), shape.area,
                      kPictureColour);
    }
  }
}

TEST(FrameScalerKeptShapeTest, FitsYCbCrPlanesInsideTheCanvasCentredOnBlackTurnIncluded) {
  // A flat picture: Y 150, Cb 100, Cr 170 (BT.601, limited range).
  const testing::ExactColour exact =
      testing::ToBgr(150, 100, 170, ColourMatrix::bt601, ColourRange::limited);
  const Colour flat{static_cast<uint8_t>(std::lround(exact.blue)),
                    static_cast<uint8_t>(std::lround(exact.green)),
                    static_cast<uint8_t>(std::lround(exact.red))};
  for (const bool smoothing : {true, false}) {
    SCOPED_TRACE(smoothing ? "smoothed" : "not smoothed");
    // Square pixels on one canvas, whose area changes from each picture to
    // the next: what an earlier one left around its own area goes.
    FrameScaler scaler;
    ASSERT_TRUE(scaler.CreateCanvas(kCanvasWidth, kCanvasHeight, smoothing, true, true));
    for (const ShapeCase& shape : kShapes) {
      if (shape.pixelAspect != PixelAspect{}) continue;
      for (const int32_t turn : {0, 90}) {
        SCOPED_TRACE(std::string(shape.what) + (turn == 90 ? ", stored on its side" : ""));
        const int32_t width = turn == 90 ? shape.height : shape.width;
        const int32_t height = turn == 90 ? shape.width : shape.height;
        int32_t chromaWidth = 0, chromaHeight = 0;
        testing::ChromaSize(ChromaLayout::yuv420, width, height, chromaWidth, chromaHeight);
        const auto level = [](uint8_t value) {
          return [value](int32_t, int32_t) { return value; };
        };
        const testing::TestPlanes planes(ChromaLayout::yuv420,
                                         testing::MakePlane(width, height, level(150)),
                                         testing::MakePlane(chromaWidth, chromaHeight, level(100)),
                                         testing::MakePlane(chromaWidth, chromaHeight, level(170)));
        ExpectPictureIn(
            scaler.PrepareImage(planes.View(ColourMatrix::bt601, ColourRange::limited, turn)),
            shape.area, flat, 1);
      }
    }
  }
}

TEST(FrameScalerKeptShapeTest, APictureOfTheCanvasSizeGoesThroughOnlyWhenItFillsTheCanvas) {
  const testing::TestPicture picture = testing::MakePicture(
      kCanvasWidth, kCanvasHeight, [](int32_t, int32_t) { return kPictureColour; });
  FrameScaler square;
  ASSERT_TRUE(square.CreateCanvas(kCanvasWidth, kCanvasHeight, true, true, true));
  EXPECT_EQ(square.PrepareImage(picture.header(), picture.bits.data()).pixels, picture.bits.data());

  FrameScaler wide;
  ASSERT_TRUE(wide.CreateCanvas(kCanvasWidth, kCanvasHeight, true, true, true, {2, 1}));
  const FrameImage image = wide.PrepareImage(picture.header(), picture.bits.data());
  EXPECT_EQ(image.pixels, wide.CanvasImage().pixels);
  ExpectPictureIn(image, {0, 60, 320, 120}, kPictureColour);
}

// Clips of one colour through the decoding graph, in the decoder's planes
// and in 24-bit RGB: the shape comes from the stream's pixel shape and its
// display matrix.
TEST(FrameScalerKeptShapeTest, DecodedClipsKeepTheirShape) {
  struct ClipCase {
    const char* what;
    std::string name;
    std::string arguments;
    int rotation;  // written into the display matrix afterwards
    Area area;
  };
  const std::string colour = "-f lavfi -i color=c=0x80A0C0:r=25:d=0.2:s=";
  const std::string h264 = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
  const ClipCase clips[] = {
      {"16:9", "wide.mp4", colour + "256x144" + h264, 0, {0, 30, 320, 180}},
      {"9:16, stored on its side", "upright.mp4", colour + "160x90" + h264, 90, {92, 0, 135, 240}},
      {"anamorphic 4:3 (352 x 288, pixels 12:11)",
       "cif.mp4",
       colour + "352x288 -vf setsar=12/11" + h264,
       0,
       {0, 0, 320, 240}},
  };
  for (const ClipCase& clip : clips) {
    testing::TemporaryFolder folder;
    testing::InputCase sample{};
    sample.name = clip.name;
    sample.arguments = clip.arguments;
    sample.displayRotation = clip.rotation;
    const std::string path = testing::MakeMediaFile(folder, sample);
    ASSERT_FALSE(path.empty());
    for (const bool rgbOnly : {false, true}) {
      SCOPED_TRACE(std::string(clip.what) + (rgbOnly ? ", RGB" : ", planes"));
      testing::RecordingPictureSink pictures;
      testing::RecordingSoundSink sound;
      const testing::Opened opened = testing::DecodeFile(path, rgbOnly, pictures, sound);
      ASSERT_TRUE(opened.opened);
      const PixelAspect pixelAspect = opened.pixelAspect;
      ASSERT_NE(pictures.last.bits, nullptr);
      ASSERT_EQ(pictures.last.planar(), !rgbOnly);

      FrameScaler scaler;
      ASSERT_TRUE(scaler.CreateCanvas(kCanvasWidth, kCanvasHeight, true, true, true, pixelAspect));
      const FrameImage image =
          rgbOnly ? scaler.PrepareImage(pictures.firstFormat.bmiHeader, pictures.last.bits.get())
                  : scaler.PrepareImage(pictures.last.planes);
      ExpectPictureIn(image, clip.area, Colour{0xC0, 0xA0, 0x80}, 3);
    }
  }
}

}  // namespace
}  // namespace tallowick
