// The drawing with size adjustment off: the picture copied pixel for pixel
// with its centre on the canvas's centre.
#pragma once

#include "scaler/dib_views.h"

namespace tallowick {

// The picture's top-left corner goes to ((W - w) / 2, (H - h) / 2), both
// truncated toward zero; what falls outside the canvas is cut off, and canvas
// pixels the picture does not cover keep what they hold.
void DrawCentred(const SourcePicture& source, const CanvasPixels& canvas);

}  // namespace tallowick
