#include "intake/platform/sound_dither.h"

#include <algorithm>

namespace tallowick {

namespace {

// One level of the 8-bit sound, in units of the 16-bit samples.
constexpr int kLevel = 256;

}  // namespace

void SoundDither::ToEightBits(const int16_t* samples, size_t count, uint8_t* out) {
  uint32_t state = state_;
  for (size_t i = 0; i < count; ++i) {
    // From the lowest level (0) up.
    const int sample = samples[i] + 32768;
    if (sample % kLevel == 0) {
      out[i] = static_cast<uint8_t>(sample / kLevel);
      continue;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The sum of two uniform dithers of 0 to 255 units, less 255: triangular
    // from -255 to 255, 0 on average.
    const int dither = static_cast<int>(state >> 24) + static_cast<int>((state >> 16) & 0xFF) - 255;
    // Rounded to nearest (half a level up, then down to a level), counted
    // from one level below the lowest so that what is divided is positive.
    const int level = (sample + dither + kLevel / 2 + kLevel) / kLevel - 1;
    out[i] = static_cast<uint8_t>(std::clamp(level, 0, 255));
  }
  state_ = state;
}

}  // namespace tallowick
