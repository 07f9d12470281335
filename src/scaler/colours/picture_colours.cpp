#include "scaler/colours/picture_colours.h"

namespace tallowick {

void PictureColours::Prepare(const PlanarPicture& picture) {
  const YCbCrColours& c = picture.format.colours;
  const Colours colours{c, picture.format.storage.sampleBits, picture.format.contentPeak};
  // The pictures of a stream share their colours: the conversion (and its
  // tone curve) is made once for them.
  if (prepared_ && colours == colours_) return;
  prepared_ = true;
  colours_ = colours;
  linearLight_ = c.transfer != TransferFunction::sdr || c.primaries != ColourPrimaries::bt709;
  if (linearLight_) {
    linearLightConversion_ = LinearLightToBgr(c.matrix, c.range, colours.sampleBits, c.primaries,
                                              c.transfer, colours.contentPeak);
  } else {
    matrixConversion_ = YCbCrToBgr(c.matrix, c.range, colours.sampleBits);
  }
}

}  // namespace tallowick
