// Division by a fixed divisor, rounded to nearest (halves up), without a
// division instruction per value.
#pragma once

#include <cstdint>

namespace tallowick {

class RoundedDivider {
 public:
  RoundedDivider() = default;
  // Exact for every numerator up to `largestNumerator`.
  RoundedDivider(uint64_t divisor, uint64_t largestNumerator)
      : divisor_(divisor),
        half_(divisor / 2),
        // For a 32-bit dividend n, floor(n / d) is the high half of n x
        // (floor((2^64 - 1) / d) + 1) (Lemire, Kaser and Kurz).
        narrow_(divisor > 1 && largestNumerator + divisor / 2 <= UINT32_MAX),
        multiplier_(divisor > 1 ? UINT64_MAX / divisor + 1 : 0) {}

  // Whether every numerator up to the largest one fits 32 bits.
  bool narrow() const { return narrow_; }

  uint32_t operator()(uint64_t numerator) const {
    const uint64_t n = numerator + half_;
    if (narrow_)
      return static_cast<uint32_t>((static_cast<unsigned __int128>(multiplier_) * n) >> 64);
    return static_cast<uint32_t>(divisor_ > 1 ? n / divisor_ : n);
  }

 private:
  uint64_t divisor_ = 1;
  uint64_t half_ = 0;
  bool narrow_ = false;
  uint64_t multiplier_ = 0;
};

}  // namespace tallowick
