#include "scaler/picture_colours.h"

namespace tallowick {

void PictureColours::Prepare(const PlanarPicture& picture) {
  linearLight_ =
      picture.transfer != TransferFunction::sdr || picture.primaries != ColourPrimaries::bt709;
  if (linearLight_) {
    linearLightConversion_ =
        LinearLightToBgr(picture.matrix, picture.range, picture.sampleBits, picture.primaries,
                         picture.transfer, picture.contentPeak);
  } else {
    matrixConversion_ = YCbCrToBgr(picture.matrix, picture.range, picture.sampleBits);
  }
}

}  // namespace tallowick
