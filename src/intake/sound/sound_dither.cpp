#include "intake/sound/sound_dither.h"

#include <algorithm>

namespace tallowick {

namespace {

// One level of the 8-bit sound, in units of the 16-bit samples.
constexpr int kLevel = 256;

// 32 well-mixed bits of `count` (two rounds of a multiply and shifts, a
// hash with very little bias between its input and output bits).
inline uint32_t Mixed(uint32_t count) {
  count ^= count >> 16;
  count *= 0x7FEB352Du;
  count ^= count >> 15;
  count *= 0x846CA68Bu;
  count ^= count >> 16;
  return count;
}

}  // namespace

void SoundDither::ToEightBits(const int16_t* samples, size_t count, uint8_t* out) {
  // Sample by sample without a branch, so that the compiler does several at
  // a time.
  for (size_t i = 0; i < count; ++i) {
    // From the lowest level (0) up.
    const int sample = samples[i] + 32768;
    const uint32_t random = Mixed(samplesBefore_ + static_cast<uint32_t>(i));
    // The sum of two uniform dithers of 0 to 255 units, less 255: triangular
    // from -255 to 255, 0 on average; none on a level.
    const int dither = sample % kLevel == 0 ? 0
                                            : static_cast<int>(random >> 24) +
                                                  static_cast<int>((random >> 16) & 0xFF) - 255;
    // Rounded to nearest (half a level up, then down to a level), counted
    // from one level below the lowest so that what is divided is positive.
    const int level = (sample + dither + kLevel / 2 + kLevel) / kLevel - 1;
    out[i] = static_cast<uint8_t>(std::clamp(level, 0, 255));
  }
  samplesBefore_ += static_cast<uint32_t>(count);
}

}  // namespace tallowick
