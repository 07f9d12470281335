#include "scaler/picture_colours.h"

namespace tallowick {

void PictureColours::Prepare(const PlanarPicture& picture) {
  const Colours colours{picture.matrix,    picture.range,    picture.sampleBits,
                        picture.primaries, picture.transfer, picture.contentPeak};
  // The pictures of a stream share their colours: the conversion (and its
  // tone curve) is made once for them.
  if (prepared_ && colours == colours_) return;
  prepared_ = true;
  colours_ = colours;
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
