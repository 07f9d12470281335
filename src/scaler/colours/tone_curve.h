// The tone curve that brings HDR light into the canvas's levels: the light
// up to a knee just above 100 cd/m2 as SDR shows it, the reference white
// (203 cd/m2) a little below the canvas's white, and everything brighter up
// to the content's peak rolled off into the levels above it, spread evenly
// over the stops of light rather than clipped.
//
// It works on encoded values, light in units of the reference white taken
// to the power 1 / 2.4 (so 1 is the reference white), and gives the level
// as a share of the canvas's white. Above the knee, at u, the share of the
// stops from the knee's light to the peak's that a light lies above the
// knee, the level is
//   knee + (1 - knee) F(u),  F(u) = c u + (d - c) b (1 - e^(-u / b)),
// whose slope starts at d, which joins the line below the knee without a
// bend in the slope, and falls off over b towards c, the levels a stop
// takes near the peak. F(1) = 1 puts the peak at white, and b is chosen so
// that the reference white lands where `ReferenceWhiteLevel` says: the
// brighter the peak, the more levels above the reference white (from 236
// of 255 for a peak of 300 cd/m2 to 219 for one of 4,000). The curve rises
// ever less steeply, never beyond white.
//
// Made once for a peak (the `LinearLightToBgr` that holds it is made when a
// picture's colours change): a table of the gain, the level over the value,
// from the knee to the peak, read with linear interpolation, so that a pixel
// costs a lookup and no division below the peak.
#pragma once

#include <array>
#include <cstddef>

namespace tallowick {

class ToneCurve {
 public:
  // The encoded value up to which light is left as it is.
  static constexpr double knee = 0.74;
  // The least peak the curve is made for: a lower one above the reference
  // white gets the curve of this one.
  static constexpr double lowestPeak = 300;
  static constexpr int steps = 1024;

  // No curve: every value as it is, up to 1.
  ToneCurve() = default;
  // For content whose light reaches `peak` cd/m2 at most, with the
  // reference white at `referenceWhite` cd/m2 and encoded with `gamma`. A
  // peak no brighter than the reference white gets no curve.
  ToneCurve(double peak, double referenceWhite, double gamma);

  // What an encoded value `s` >= 0 is multiplied by for its level: 1 up to
  // the knee, 1 / s from the peak on.
  float Gain(float s) const {
    if (s <= knee_) return 1;
    if (s >= encodedPeak_) return 1 / s;
    const float at = (s - knee_) * scale_;
    const int index = static_cast<int>(at);
    const float fraction = at - static_cast<float>(index);
    const float low = gains_[static_cast<size_t>(index)];
    return low + fraction * (gains_[static_cast<size_t>(index) + 1] - low);
  }
  // The level of an encoded value `s` >= 0.
  float operator()(float s) const {
    if (s <= knee_) return s;
    if (s >= encodedPeak_) return 1;
    return s * Gain(s);
  }

  // Values above this one are multiplied by a gain; up to it they stay.
  float kneeValue() const { return knee_; }
  // The encoded value of the peak, from which on the level is 1.
  float encodedPeak() const { return encodedPeak_; }
  // Steps of the table per encoded unit above the knee.
  float scale() const { return scale_; }
  // The gains at the table's points from the knee to the peak, and one more
  // equal to the last.
  const float* gains() const { return gains_.data(); }

  // Where the reference white lands, as a share of the canvas's white, for
  // content whose peak lies `peak` times above it.
  static double ReferenceWhiteLevel(double peak);

 private:
  float knee_ = 1;
  float encodedPeak_ = 1;
  float scale_ = 0;
  std::array<float, steps + 2> gains_{};
};

}  // namespace tallowick
