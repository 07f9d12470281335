// How close one picture is to another: the peak signal-to-noise ratio of
// their bytes, in decibels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallowick::testing {

// The PSNR of the `bytes` bytes at `a` against those at `b`; infinite when
// they are equal.
double Psnr(const uint8_t* a, const uint8_t* b, size_t bytes);

// The same for two pictures of the same size.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return Psnr(a.data(), b.data(), a.size());
}

}  // namespace tallowick::testing
