#include "pipeline/rounded_divider.h"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

// Every quotient 0 to 255 at the numerators where rounding turns: both sides
// of each multiple and of each half-way point, for divisors on both sides of
// the 32-bit limit of the fast path.
TEST(RoundedDividerTest, RoundsToNearestWithHalvesUpAtEveryTurn) {
  for (const uint64_t divisor :
       {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{4}, uint64_t{9}, uint64_t{1081},
        uint64_t{65535}, uint64_t{16843009}, uint64_t{16843010}, (uint64_t{1} << 33) + 1}) {
    const uint64_t largest = 255 * divisor;
    const RoundedDivider divide(divisor, largest);
    for (uint64_t quotient = 0; quotient <= 255; ++quotient) {
      const uint64_t base = quotient * divisor;
      for (const uint64_t numerator : {base, base + 1, base + divisor / 2 - 1, base + divisor / 2,
                                       base + divisor / 2 + 1, base + divisor - 1}) {
        if (numerator > largest) continue;
        ASSERT_EQ(divide(numerator), (numerator + divisor / 2) / divisor)
            << numerator << " / " << divisor;
      }
    }
  }
}

}  // namespace
}  // namespace tallowick
