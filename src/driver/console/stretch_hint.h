// The line that tells a user whose picture the stretch over the whole output
// changes in shape (a portrait clip, a 16:9 clip onto 4:3) that /k keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "common/pictures/pixel_aspect.h"

namespace tallowick {

// A proportion as people name it: "16:9", "4:3", "9:16", "1.85:1"; the
// nearest common one where it lies within 1.5% of one.
std::string ProportionName(uint64_t width, uint64_t height);

// For an input whose pictures are `shownWidth` x `shownHeight` pixels as
// shown, of `pixelAspect`, stretched over an output of `outputWidth` x
// `outputHeight`: the words after the input's name when the stretch makes
// the picture more than 10% wider or narrower than it is ("stretched from
// 16:9 to 4:3; /k keeps its shape"), else nothing. Only for the stretch: a
// caller that keeps the shape or centres the picture asks nothing.
std::string StretchHint(int32_t shownWidth, int32_t shownHeight, PixelAspect pixelAspect,
                        int32_t outputWidth, int32_t outputHeight);

}  // namespace tallowick
