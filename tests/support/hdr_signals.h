// PQ's signal and light (SMPTE ST 2084), worked out here for the tests from
// the standard's own constants.
#pragma once

#include <algorithm>
#include <cmath>

namespace tallowick::testing {

// The signal of 0..1 for `light` cd/m2 (the inverse EOTF).
inline double PqSignal(double light) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(light / 10000, m1);
  return std::pow((c1 + c2 * p) / (1 + c3 * p), m2);
}

// The light of a signal of 0..1, cd/m2 (the EOTF).
inline double PqLight(double signal) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  const double p = std::pow(signal, 1 / m2);
  return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

}  // namespace tallowick::testing
