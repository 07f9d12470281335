/*
 * Compares two byte buffers by their mean squared difference, with 255 as the peak.
 */
#include "support/psnr.h"

#include <cmath>

namespace tallowick::testing {

double Psnr(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double squares = 0;
  for (size_t i = 0; i < bytes; ++i) {
    const double difference = static_cast<double>(a[i]) - b[i];
    squares += difference * difference;
  }
  if (squares == 0) return INFINITY;
  // With 100 bytes and one of them off by 1 this is 10 * log10(6502500), about 68.13 dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(bytes) / squares);
}

}  // namespace tallowick::testing
