/*
 * Decides whether stretching a picture over the output changes its shape enough to mention, and
 * words the hint. StretchHint compares the picture's proportion, pixel shape included, with the
 * output's, and has ProportionName put both into words. An empty result means there is nothing to
 * say.
 */
#include "driver/console/stretch_hint.h"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace tallowick {

namespace {

// The proportions of pictures and screens, landscape; their portrait forms
// are the same turned.
struct Proportion {
  double width, height;
  const char* name;
  const char* portraitName;
};
constexpr Proportion commonProportions[] = {
    {1, 1, "1:1", "1:1"},          {5, 4, "5:4", "4:5"},       {4, 3, "4:3", "3:4"},
    {3, 2, "3:2", "2:3"},          {16, 10, "16:10", "10:16"}, {16, 9, "16:9", "9:16"},
    {1.85, 1, "1.85:1", "1:1.85"}, {2, 1, "2:1", "1:2"},       {2.39, 1, "2.39:1", "1:2.39"},
};

// The stretch may change the shape by this much unremarked.
constexpr double kUnremarkedChange = 1.1;
// Neighbouring entries lie at least 4% apart (16:9 and 1.85:1 are the closest), so no ratio
// matches two of them and their order does not matter.
constexpr double kNearCommon = 1.015;

}  // namespace

std::string ProportionName(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return "?";
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  const bool portrait = ratio < 1;
  // Turned to landscape, so that one table serves both; only the name chosen differs.
  const double wide = portrait ? 1 / ratio : ratio;
  for (const Proportion& common : commonProportions) {
    const double off = wide / (common.width / common.height);
    if (off < kNearCommon && off > 1 / kNearCommon)
      return portrait ? common.portraitName : common.name;
  }
  // 1000 x 700 reduces to "10:7". 1000 x 701 does not reduce to small numbers and becomes
  // "1.43:1", or "1:1.43" when turned.
  const uint64_t divisor = std::gcd(width, height);
  if (width / divisor <= 32 && height / divisor <= 32)
    return std::to_string(width / divisor) + ":" + std::to_string(height / divisor);
  char name[32];
  if (portrait) {
    std::snprintf(name, sizeof(name), "1:%.2f", wide);
  } else {
    std::snprintf(name, sizeof(name), "%.2f:1", wide);
  }
  return name;
}

std::string StretchHint(int32_t shownWidth, int32_t shownHeight, PixelAspect pixelAspect,
                        int32_t outputWidth, int32_t outputHeight) {
  if (shownWidth <= 0 || shownHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  // Pixels need not be square: 720 x 576 with a pixel aspect of 16:15 gives 11520 to 8640, which
  // is 4:3.
  const uint64_t pictureWidth = uint64_t{static_cast<uint32_t>(shownWidth)} * pixelAspect.x;
  const uint64_t pictureHeight = uint64_t{static_cast<uint32_t>(shownHeight)} * pixelAspect.y;
  const double change = (static_cast<double>(pictureWidth) / static_cast<double>(pictureHeight)) /
                        (static_cast<double>(outputWidth) / outputHeight);
  // The lower bound is the inverse, about 0.91, so both directions count alike: 3:2 onto 4:3 is
  // 1.125 and gets the hint, 5:4 onto 4:3 is 0.94 and does not.
  if (change <= kUnremarkedChange && change >= 1 / kUnremarkedChange) return {};
  return "stretched from " + ProportionName(pictureWidth, pictureHeight) + " to " +
         ProportionName(static_cast<uint64_t>(outputWidth), static_cast<uint64_t>(outputHeight)) +
         "; /k keeps its shape";
}

}  // namespace tallowick
