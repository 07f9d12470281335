// The line that tells a user the stretch changes the picture's shape: only
// when it changes it by more than a tenth, in the proportions people name.
#include "driver/console/stretch_hint.h"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

struct HintCase {
  int32_t width, height;
  PixelAspect pixels;
  int32_t outputWidth, outputHeight;
  const char* hint;  // empty for none
};

TEST(StretchHintTest, NamesTheChangeOnlyWhenTheShapeChangesByMoreThanATenth) {
  const HintCase cases[] = {
      {1920, 1080, {1, 1}, 320, 240, "stretched from 16:9 to 4:3; /k keeps its shape"},
      {1080, 1920, {1, 1}, 320, 240, "stretched from 9:16 to 4:3; /k keeps its shape"},
      // An anamorphic DVD: 720 x 576 pixels of 64:45.
      {720, 576, {64, 45}, 320, 240, "stretched from 16:9 to 4:3; /k keeps its shape"},
      {720, 576, {16, 15}, 320, 240, ""},
      {640, 480, {1, 1}, 320, 240, ""},
      {1280, 720, {1, 1}, 640, 360, ""},
      // 1.45:1 onto 4:3 changes it by 8.75%; 1.47:1 by 10.25%.
      {1450, 1000, {1, 1}, 320, 240, ""},
      {1470, 1000, {1, 1}, 320, 240, "stretched from 1.47:1 to 4:3; /k keeps its shape"},
      {640, 480, {1, 1}, 640, 360, "stretched from 4:3 to 16:9; /k keeps its shape"},
      {1998, 1080, {1, 1}, 320, 240, "stretched from 1.85:1 to 4:3; /k keeps its shape"},
      {0, 0, {1, 1}, 320, 240, ""},
  };
  for (const HintCase& c : cases) {
    EXPECT_EQ(StretchHint(c.width, c.height, c.pixels, c.outputWidth, c.outputHeight), c.hint)
        << c.width << " x " << c.height << " of " << c.pixels.x << ":" << c.pixels.y << " onto "
        << c.outputWidth << " x " << c.outputHeight;
  }
}

TEST(StretchHintTest, NamesProportionsAsPeopleDo) {
  EXPECT_EQ(ProportionName(1920, 1080), "16:9");
  EXPECT_EQ(ProportionName(854, 480), "16:9");
  EXPECT_EQ(ProportionName(1080, 1920), "9:16");
  EXPECT_EQ(ProportionName(1440, 1080), "4:3");
  EXPECT_EQ(ProportionName(1080, 1080), "1:1");
  EXPECT_EQ(ProportionName(2048, 858), "2.39:1");
  EXPECT_EQ(ProportionName(1000, 300), "10:3");
  EXPECT_EQ(ProportionName(1001, 300), "3.34:1");
  EXPECT_EQ(ProportionName(300, 1001), "1:3.34");
}

}  // namespace
}  // namespace tallowick
