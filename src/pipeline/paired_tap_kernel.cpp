#include "pipeline/paired_tap_kernel.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallowick {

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
  return false;
#endif
}

void PairedTapKernel::Prepare(const EqualTapWeights& columns) {
  pairs_ = (columns.taps + 1) / 2;
  firstSource_ = columns.firstSource;
  const size_t outputs = columns.firstSource.size();
  weightPairs_.assign(outputs * pairs_ * 8, 0);
  for (size_t x = 0; x < outputs; ++x) {
    for (uint32_t t = 0; t < columns.taps; ++t) {
      int16_t* pair = &weightPairs_[(x * pairs_ + t / 2) * 8];
      const int16_t weight = static_cast<int16_t>(columns.weights[x * columns.taps + t]);
      for (int lane = 0; lane < 4; ++lane) pair[2 * lane + t % 2] = weight;
    }
  }
}

void PairedTapKernel::DivideRow(const uint16_t* sums, uint8_t* out, int32_t width,
                                const RoundedDivider& divide) const {
#if defined(__SSE2__)
  const __m128i* weights = reinterpret_cast<const __m128i*>(weightPairs_.data());
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint16_t* in = sums + static_cast<size_t>(firstSource_[x]) * 3;
    __m128i total = _mm_setzero_si128();
    for (uint32_t p = 0; p < pairs_; ++p, in += 6) {
      // Blue, green, red and one value beyond, of two neighbouring columns,
      // interleaved so that each 32-bit lane sums one colour of both.
      const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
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
