#include "scaler/colours/tone_curve.h"

#include <algorithm>
#include <cmath>

namespace tallowick {

namespace {

// The reference white's distance below the canvas's white, a x / (x + h)
// for a peak e^x times the reference white: none for a peak at the
// reference white, an eighth of the levels for one of 1,000 cd/m2, a little
// more for brighter ones.
constexpr double kMostBelowWhite = 0.1625;
constexpr double kHalfwayStops = 0.478;

// The curve's rise above the knee, F(u) = c u + (d - c) b (1 - e^(-u / b)),
// for u from 0 at the knee to 1 at the peak, with its slope `d` at the knee.
struct RollOff {
  double startSlope = 1;  // d
  double length = 0;      // b, 0 for the straight line
  double tailSlope = 1;   // c

  double operator()(double u) const {
    if (length <= 0) return u;
    return tailSlope * u + (startSlope - tailSlope) * length * (1 - std::exp(-u / length));
  }
};

// The roll-off with slope `startSlope` at the knee that reaches 1 at the
// peak and `target` at `at` (0 < at < 1), or, where no such one rises ever
// less steeply, the nearest that does.
RollOff RollOffThrough(double startSlope, double at, double target) {
  // With F(1) = 1, c follows from b: c (1 - e1) = 1 - d e1, e1 = b (1 - e^(-1/b)).
  const auto withLength = [startSlope](double length) {
    const double e1 = length * (1 - std::exp(-1 / length));
    return RollOff{startSlope, length, (1 - startSlope * e1) / (1 - e1)};
  };
  if (startSlope <= 1) return RollOff{};
  // F(at) grows with b, from `at` (the line) to where c falls to 0, beyond
  // which the curve would fall towards the peak.
  double low = 1e-6, high = 100;
  for (int i = 0; i < 100; ++i) {
    const double middle = (low + high) / 2;
    (withLength(middle).tailSlope > 0 ? low : high) = middle;
  }
  const double longest = low;
  if (target >= withLength(longest)(at)) return withLength(longest);
  if (target <= at) return RollOff{};
  low = 1e-6;
  high = longest;
  for (int i = 0; i < 100; ++i) {
    const double middle = (low + high) / 2;
    (withLength(middle)(at) < target ? low : high) = middle;
  }
  return withLength((low + high) / 2);
}

}  // namespace

double ToneCurve::ReferenceWhiteLevel(double peak) {
  const double stops = std::log(std::max(peak, 1.0));
  return 1 - kMostBelowWhite * stops / (stops + kHalfwayStops);
}

ToneCurve::ToneCurve(double peak, double referenceWhite, double gamma) {
  if (!(peak > referenceWhite)) return;
  const double relativePeak = std::max(peak, lowestPeak) / referenceWhite;
  const double encodedPeak = std::pow(relativePeak, 1 / gamma);
  const double kneeLight = std::pow(knee, gamma);
  // u: the share of the stops from the knee's light to the peak's.
  const double stops = std::log(relativePeak / kneeLight);
  // The line's slope at the knee, in levels per unit of u, over the levels
  // above the knee.
  const double startSlope = stops * knee / (gamma * (1 - knee));
  const double whiteAt = std::log(1 / kneeLight) / stops;
  const double whiteLevel = ReferenceWhiteLevel(relativePeak);
  const RollOff rollOff = RollOffThrough(startSlope, whiteAt, (whiteLevel - knee) / (1 - knee));

  knee_ = static_cast<float>(knee);
  encodedPeak_ = static_cast<float>(encodedPeak);
  scale_ = static_cast<float>(steps / (encodedPeak - knee));
  for (int i = 0; i <= steps; ++i) {
    const double s = knee + (encodedPeak - knee) * i / steps;
    const double u = std::log(std::pow(s, gamma) / kneeLight) / stops;
    const double level = std::min(knee + (1 - knee) * rollOff(std::clamp(u, 0.0, 1.0)), 1.0);
    gains_[static_cast<size_t>(i)] = static_cast<float>(level / s);
  }
  gains_[steps] = static_cast<float>(1 / encodedPeak);
  gains_[steps + 1] = gains_[steps];
}

}  // namespace tallowick
