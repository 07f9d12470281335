/*
 * Does the horizontal step of the smoothing stretch with vector instructions, taking the taps two
 * at a time. `Suits` must have accepted the weights before `Prepare` lays them out in pairs,
 * because the multiplication works on signed 16-bit values. `DivideRow` then makes as many pixels
 * as it can with the AVX2 kernel, where the processor and the divider allow it, and the rest one
 * by one with SSE2. Both kernels read the same weight layout, and both read `sums` beyond the last
 * column, so the caller must provide the extra values.
 */
#include "scaler/bgr_drawing/paired_tap_kernel.h"

#include <algorithm>
#include <cstring>

#include "common/vector_instructions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Only says that the AVX2 code is compiled in. Its functions carry their own target attribute, so
// the rest of the program needs no AVX2, and `Prepare` asks the processor before they are used.
#define TALLOWICK_AVX2_KERNEL 1
#endif

namespace tallowick {

#if defined(TALLOWICK_AVX2_KERNEL)
namespace {

// The weighted sums of canvas pixels `x` (low half) and `other` (high half),
// blue, green, red and a value to be ignored in 32-bit lanes. As in the plain
// kernel, two neighbouring columns are interleaved for each pair of taps.
__attribute__((target("avx2"))) inline __m256i PixelTotals(const uint16_t* sums, uint32_t pairs,
                                                           const uint32_t* firstSource,
                                                           const int16_t* weightPairs, int32_t x,
                                                           int32_t other) {
  // Each pixel has its own first column, so the two halves walk through `sums` independently and
  // share only the number of pairs.
  const uint16_t* low = sums + static_cast<size_t>(firstSource[x]) * 3;
  const uint16_t* high = sums + static_cast<size_t>(firstSource[other]) * 3;
  const int16_t* lowWeights = weightPairs + static_cast<size_t>(x) * pairs * 8;
  const int16_t* highWeights = weightPairs + static_cast<size_t>(other) * pairs * 8;
  __m256i total = _mm256_setzero_si256();
  for (uint32_t p = 0; p < pairs; ++p, low += 6, high += 6, lowWeights += 8, highWeights += 8) {
    // The loads take b0 g0 r0 b1 and b1 g1 r1 b2, which interleave to b0 b1 g0 g1 r0 r1 b1 b2.
    // Multiplying and adding neighbours then gives b0 * w0 + b1 * w1 in the first lane, and green
    // and red likewise; the fourth lane is the one to be ignored.
    const __m128i lowValues =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + 3)));
    const __m128i highValues =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + 3)));
    const __m256i values =
        _mm256_inserti128_si256(_mm256_castsi128_si256(lowValues), highValues, 1);
    const __m256i weights = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lowWeights))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(highWeights)), 1);
    // The multiplication takes both sides as signed 16-bit values and adds in signed 32 bits; the
    // limits in `Suits` keep the colour lanes in range.
    total = _mm256_add_epi32(total, _mm256_madd_epi16(values, weights));
  }
  return total;
}

// The divider's constants spread over the lanes once per row: a quotient is (total + half) *
// multiplier, shifted right by `shift`.
struct ShortDivision {
  __m256i half;
  __m256i multiplier;
  __m128i shift;
};

// Every 32-bit lane rounded and divided; the colour lanes come out below 256.
__attribute__((target("avx2"))) inline __m256i Divide(__m256i totals,
                                                      const ShortDivision& division) {
  // Blue and red in the even lanes, green (and the value to be ignored) in
  // the odd ones.
  const __m256i numerators = _mm256_add_epi32(totals, division.half);
  // The 32-bit multiplication reads only the even lanes and fills 64 bits with each product, so
  // the odd lanes are moved down and take a second multiplication.
  const __m256i even =
      _mm256_srl_epi64(_mm256_mul_epu32(numerators, division.multiplier), division.shift);
  const __m256i odd = _mm256_srl_epi64(
      _mm256_mul_epu32(_mm256_srli_epi64(numerators, 32), division.multiplier), division.shift);
  // The even quotients leave the upper half of their 64 bits empty, so the odd ones can be moved
  // up and joined in.
  return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// Exactly the first 12 bytes of `bytes` at `out`.
__attribute__((target("avx2"))) inline void StoreTwelve(uint8_t* out, __m128i bytes) {
  // Eight bytes, then four: a full 16-byte store would write past the end of the canvas row at its
  // last pixels.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
  std::memcpy(out + 8, &last, 4);
}

// Eight canvas pixels at a time, then two, divided by the short multiplier;
// gives how many pixels were made.
__attribute__((target("avx2"))) int32_t DivideRowWide(const uint16_t* sums, uint8_t* out,
                                                      int32_t width, uint32_t pairs,
                                                      const uint32_t* firstSource,
                                                      const int16_t* weightPairs,
                                                      const RoundedDivider& divide) {
  const ShortDivision division{_mm256_set1_epi32(static_cast<int32_t>(divide.half())),
                               _mm256_set1_epi64x(divide.shortMultiplier()),
                               _mm_cvtsi32_si128(static_cast<int>(divide.shortShift()))};
  // Blue, green and red of each of four pixels, the fourth bytes left out.
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t x = 0;
  // Runs only while eight whole pixels are left, as each round writes 24 bytes.
  for (; x + 8 <= width; x += 8, out += 24) {
    // Pixels x to x + 3 in the low halves, x + 4 to x + 7 in the high ones.
    const __m256i q0 =
        Divide(PixelTotals(sums, pairs, firstSource, weightPairs, x, x + 4), division);
    const __m256i q1 =
        Divide(PixelTotals(sums, pairs, firstSource, weightPairs, x + 1, x + 5), division);
    const __m256i q2 =
        Divide(PixelTotals(sums, pairs, firstSource, weightPairs, x + 2, x + 6), division);
    const __m256i q3 =
        Divide(PixelTotals(sums, pairs, firstSource, weightPairs, x + 3, x + 7), division);
    // The packing works within each 128-bit half, which is why pixel x is paired with x + 4 and
    // not with x + 1: the low half ends up with pixels x to x + 3 and the high half with x + 4 to
    // x + 7, already in order. Each pixel then has four bytes, and the shuffle drops the fourth.
    const __m256i bytes = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packus_epi32(q0, q1), _mm256_packus_epi32(q2, q3)), compact);
    StoreTwelve(out, _mm256_castsi256_si128(bytes));
    StoreTwelve(out + 12, _mm256_extracti128_si256(bytes, 1));
  }
  // A width of 11 makes eight pixels above and two here, and returns 10; an odd last pixel is left
  // to the caller.
  for (; x + 1 < width; x += 2, out += 6) {
    const __m256i quotients =
        Divide(PixelTotals(sums, pairs, firstSource, weightPairs, x, x + 1), division);
    const __m256i words = _mm256_packus_epi32(quotients, quotients);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
    const uint32_t second =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    // Three bytes and not four, so that the ignored lane never reaches the canvas.
    std::memcpy(out, &first, 3);
    std::memcpy(out + 3, &second, 3);
  }
  return x;
}

}  // namespace
#endif

// The sums and weights must fit signed 16 bits and a pixel's whole weighted sum signed 32 bits. A
// row total of 128 gives sums up to 32640 and passes, while 129 gives 32895 and does not. With
// 128, the column total may be at most 65793.
bool PairedTapKernel::Suits(const EqualTapWeights& columns, uint32_t rowTotal) {
#if defined(__SSE2__)
  const uint64_t largestSum = 255 * uint64_t{rowTotal};
  const uint32_t largestWeight =
      columns.weights.empty() ? 0
                              : *std::max_element(columns.weights.begin(), columns.weights.end());
  return largestSum <= INT16_MAX && largestWeight <= INT16_MAX &&
         largestSum * columns.total <= INT32_MAX;
#else
  (void)columns;
  (void)rowTotal;
  // Without SSE2 the answer is always no, so a caller that asks first never reaches the empty
  // `DivideRow`.
  return false;
#endif
}

void PairedTapKernel::Prepare(const EqualTapWeights& columns) {
#if defined(TALLOWICK_AVX2_KERNEL)
  avx2_ = HasVectorInstructions(VectorInstructions::avx2);
#endif
  // Rounded up: five taps make three pairs, the last with one real weight.
  pairs_ = (columns.taps + 1) / 2;
  firstSource_ = columns.firstSource;
  const size_t outputs = columns.firstSource.size();
  // Filled with zeros, so the missing second tap of an odd count weighs nothing, whatever value is
  // read for it.
  weightPairs_.assign(outputs * pairs_ * 8, 0);
  for (size_t x = 0; x < outputs; ++x) {
    for (uint32_t t = 0; t < columns.taps; ++t) {
      int16_t* pair = &weightPairs_[(x * pairs_ + t / 2) * 8];
      const int16_t weight = static_cast<int16_t>(columns.weights[x * columns.taps + t]);
      // Even positions hold the first weight of the pair and odd ones the second: w0 w1 repeated
      // four times, once per colour lane and once for the ignored one. This must match the way the
      // kernels interleave two columns.
      for (int lane = 0; lane < 4; ++lane) pair[2 * lane + t % 2] = weight;
    }
  }
}

void PairedTapKernel::DivideRow(const uint16_t* sums, uint8_t* out, int32_t width,
                                const RoundedDivider& divide) const {
#if defined(__SSE2__)
  int32_t x = 0;
#if defined(TALLOWICK_AVX2_KERNEL)
  // The wide kernel divides only by the short multiplier; a divider without one leaves the whole
  // row to the loop below.
  if (avx2_ && divide.hasShortMultiplier()) {
    x = DivideRowWide(sums, out, width, pairs_, firstSource_.data(), weightPairs_.data(), divide);
    out += static_cast<size_t>(x) * 3;
  }
#endif
  // A pair's eight weights fill one 128-bit value, so pixel x starts x * `pairs_` values in. From
  // there the pointer just runs on, from pair to pair and from pixel to pixel.
  const __m128i* weights =
      reinterpret_cast<const __m128i*>(weightPairs_.data()) + static_cast<size_t>(x) * pairs_;
  // Takes up where the wide kernel stopped, or makes the whole row when it did not run.
  for (; x < width; ++x, out += 3) {
    const uint16_t* in = sums + static_cast<size_t>(firstSource_[x]) * 3;
    __m128i total = _mm_setzero_si128();
    for (uint32_t p = 0; p < pairs_; ++p, in += 6) {
      // Blue, green, red and one value beyond, of two neighbouring columns,
      // interleaved so that each 32-bit lane sums one colour of both.
      const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
      // For the second column of the last pair this reaches one value past that column, and
      // further past the picture when the column is only the filler of an odd count.
      const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 3));
      const __m128i weight = _mm_loadu_si128(weights++);
      total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), weight));
    }
    // The total is never negative, as `Suits` keeps it within signed 32 bits, so the cast to
    // unsigned keeps its value.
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
