// The last step of 8-bit sound: 16-bit samples to unsigned 8-bit ones, 128
// being silence, each rounded to the nearest level after a triangular dither
// of up to one level either way has been added to it. Dropping the low bits
// instead would put the sound half a level low and make the error of the
// rounding follow the sound: a quiet tone would become a buzz of its
// harmonics. With the dither the error is a steady hiss of the same strength
// whatever the sound, and on average the bytes are the sound itself (to
// 1/512 of a level, as halves of a unit round up).
//
// A sample that lies exactly on a level has no error to hide, and keeps that
// level without dither: digital silence stays 128 (a fade ends in silence,
// not in hiss), and 8-bit mono sound at 8000 Hz (which the resampler takes
// to 16 bits without a change) comes through unchanged. A lone such sample
// inside louder sound (a zero crossing) keeps its level too: exact there,
// it lacks only the hiss of one sample, which no one hears.
//
// The dither of the stream's n-th sample is made from n alone (a hash of
// it), so that the same sound gives the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallowick {

class SoundDither {
 public:
  // `count` samples of `samples` as bytes into `out`, the dither going on
  // from the samples before.
  void ToEightBits(const int16_t* samples, size_t count, uint8_t* out);

 private:
  // The samples of the stream brought to 8 bits so far (modulo 2^32).
  uint32_t samplesBefore_ = 0;
};

}  // namespace tallowick
