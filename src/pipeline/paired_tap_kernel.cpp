/*
 * Turns a row of column sums into output pixels: each colour is a weighted total of neighbouring
 * columns, divided and rounded. `Suits` has to be asked first, because the arithmetic is signed
 * and narrow, and without SSE2 `DivideRow` writes nothing. `Prepare` then lays the weights out two
 * taps at a time, in the order the multiply-and-add instruction takes them, and `DivideRow` reads
 * that table for every row. With AVX2 and a divider that has a short multiplier, pixels are made
 * two at a time, and the 128-bit loop makes the rest.
 */
#include "pipeline/paired_tap_kernel.h"

#include <algorithm>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// The AVX2 function carries its own target attribute, so the rest of the file can be built for
// processors without it; `Prepare` asks at run time.
#define TALLOWICK_AVX2_KERNEL 1
#endif

namespace tallowick {

#if defined(TALLOWICK_AVX2_KERNEL)
namespace {

// Two canvas pixels at a time, one in each 128-bit half, divided by the
// short multiplier.
__attribute__((target("avx2"))) int32_t DivideRowPairs(const uint16_t* sums, uint8_t* out,
                                                       int32_t width, uint32_t pairs,
                                                       const uint32_t* firstSource,
                                                       const int16_t* weightPairs,
                                                       const RoundedDivider& divide) {
  const __m256i half = _mm256_set1_epi32(static_cast<int32_t>(divide.half()));
  const __m256i multiplier = _mm256_set1_epi64x(divide.shortMultiplier());
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(divide.shortShift()));
  const size_t pixelWeights = size_t{pairs} * 8;
  int32_t x = 0;
  // An odd width leaves its last pixel to the caller: at width 5 this makes pixels 0 to 3 and
  // returns 4.
  for (; x + 1 < width; x += 2, out += 6) {
    const uint16_t* first = sums + static_cast<size_t>(firstSource[x]) * 3;
    const uint16_t* second = sums + static_cast<size_t>(firstSource[x + 1]) * 3;
    const int16_t* firstWeights = weightPairs + static_cast<size_t>(x) * pixelWeights;
    const int16_t* secondWeights = firstWeights + pixelWeights;
    __m256i total = _mm256_setzero_si256();
    for (uint32_t p = 0; p < pairs; ++p, first += 6, second += 6) {
      // As in the plain kernel: blue, green, red and one value beyond of two
      // neighbouring columns, interleaved.
      const __m128i low =
          _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + 3)));
      const __m128i high =
          _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + 3)));
      const __m256i values = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
      const __m256i weights = _mm256_inserti128_si256(
          _mm256_castsi128_si256(
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(firstWeights + p * 8))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(secondWeights + p * 8)), 1);
      total = _mm256_add_epi32(total, _mm256_madd_epi16(values, weights));
    }
    // Blue and red in the even 32-bit lanes, green (and the value beyond) in
    // the odd ones; every quotient of a colour is below 256.
    const __m256i numerators = _mm256_add_epi32(total, half);
    // The multiplication takes only the low 32 bits of each 64-bit lane and gives 64, so the odd
    // lanes are shifted down for a second one and their quotients moved back up.
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(numerators, multiplier), shift);
    const __m256i odd =
        _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(numerators, 32), multiplier), shift);
    const __m256i quotients = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
    const __m256i words = _mm256_packus_epi32(quotients, quotients);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t firstPixel =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    const uint32_t secondPixel =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    // Three bytes only: the fourth comes from the value beyond, and writing it would spill over
    // the next pixel or past the row.
    std::memcpy(out, &firstPixel, 3);
    std::memcpy(out + 3, &secondPixel, 3);
  }
  return x;
}

}  // namespace
#endif

bool PairedTapKernel::Suits(const EqualTapWeights& columns, uint32_t rowTotal) {
#if defined(__SSE2__)
  // A row total of 128 gives 32,640, which fits a signed 16-bit value; 129 gives 32,895, which the
  // multiplication would take for a negative number.
  const uint64_t largestSum = 255 * uint64_t{rowTotal};
  const uint32_t largestWeight =
      columns.weights.empty() ? 0
                              : *std::max_element(columns.weights.begin(), columns.weights.end());
  // The last condition keeps a pixel's whole total within a signed 32-bit lane: with sums up to
  // 32,640 the column weights may add up to 65,793 at most.
  return largestSum <= INT16_MAX && largestWeight <= INT16_MAX &&
         largestSum * columns.total <= INT32_MAX;
#else
  (void)columns;
  (void)rowTotal;
  return false;
#endif
}

void PairedTapKernel::Prepare(const EqualTapWeights& columns) {
#if defined(TALLOWICK_AVX2_KERNEL)
  avx2_ = __builtin_cpu_supports("avx2");
#endif
  // An odd number of taps is rounded up, and the missing partner keeps the weight zero from the
  // `assign` below.
  pairs_ = (columns.taps + 1) / 2;
  firstSource_ = columns.firstSource;
  const size_t outputs = columns.firstSource.size();
  weightPairs_.assign(outputs * pairs_ * 8, 0);
  for (size_t x = 0; x < outputs; ++x) {
    for (uint32_t t = 0; t < columns.taps; ++t) {
      // Each weight is repeated for four lanes, even taps in the even places and odd taps in the
      // odd ones. With 3 taps (2 pairs), tap 2 of pixel 1 fills places 24, 26, 28 and 30, and 25
      // to 31 between them stay zero.
      int16_t* pair = &weightPairs_[(x * pairs_ + t / 2) * 8];
      const int16_t weight = static_cast<int16_t>(columns.weights[x * columns.taps + t]);
      for (int lane = 0; lane < 4; ++lane) pair[2 * lane + t % 2] = weight;
    }
  }
}

void PairedTapKernel::DivideRow(const uint16_t* sums, uint8_t* out, int32_t width,
                                const RoundedDivider& divide) const {
#if defined(__SSE2__)
  int32_t x = 0;
#if defined(TALLOWICK_AVX2_KERNEL)
  if (avx2_ && divide.hasShortMultiplier()) {
    x = DivideRowPairs(sums, out, width, pairs_, firstSource_.data(), weightPairs_.data(), divide);
    out += static_cast<size_t>(x) * 3;
  }
#endif
  // One vector holds one pair of taps, so pixel x begins x times `pairs_` vectors in; from there
  // the loop walks the table without a break.
  const __m128i* weights =
      reinterpret_cast<const __m128i*>(weightPairs_.data()) + static_cast<size_t>(x) * pairs_;
  for (; x < width; ++x, out += 3) {
    const uint16_t* in = sums + static_cast<size_t>(firstSource_[x]) * 3;
    __m128i total = _mm_setzero_si128();
    for (uint32_t p = 0; p < pairs_; ++p, in += 6) {
      // Blue, green, red and one value beyond, of two neighbouring columns,
      // interleaved so that each 32-bit lane sums one colour of both.
      const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
      // Seven values are read from `in` on, whatever the weights. So `sums` must be readable
      // beyond the last column used: by one value with even taps, by four with odd ones.
      const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 3));
      const __m128i weight = _mm_loadu_si128(weights++);
      total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), weight));
    }
    out[0] = static_cast<uint8_t>(divide(static_cast<uint32_t>(_mm_cvtsi128_si32(total))));
    out[1] = static_cast<uint8_t>(
        divide(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 4)))));
    out[2] = static_cast<uint8_t>(
        divide(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)))));
  }
#else
  (void)sums;
  (void)out;
  (void)width;
  (void)divide;
#endif
}

}  // namespace tallowick
