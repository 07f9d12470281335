#include "intake/pictures/row_narrowing.h"

#include <algorithm>
#include <cstddef>

#include "common/vector_instructions.h"

namespace tallowick {

namespace {

// Columns summed at a time by the two steps for bytes.
constexpr int kColumnsAtATime = 256;

// The columns of a whole factor: each the rounded average of `Factor`
// samples. Loops of a fixed stride that the compiler turns into vector code;
// with AVX2 where the processor has it. Bytes of an even factor above two
// are summed in pairs first (a loop of stride two, which vectorises well),
// then the pairs.
template <int Factor, typename Sample>
inline __attribute__((always_inline)) void SumsOf(const Sample* row, Sample* out, int count) {
  if constexpr (sizeof(Sample) == 1 && Factor % 2 == 0 && Factor > 2) {
    constexpr int kPairs = Factor / 2;
    uint16_t pairs[kColumnsAtATime * kPairs];
    for (int first = 0; first < count; first += kColumnsAtATime) {
      const int columns = std::min(kColumnsAtATime, count - first);
      const Sample* samples = row + static_cast<ptrdiff_t>(first) * Factor;
      for (int i = 0; i < columns * kPairs; ++i)
        pairs[i] = static_cast<uint16_t>(samples[2 * i] + samples[2 * i + 1]);
      for (int j = 0; j < columns; ++j) {
        uint32_t sum = Factor / 2;
        for (int t = 0; t < kPairs; ++t) sum += pairs[kPairs * j + t];
        out[first + j] = static_cast<Sample>(sum / Factor);
      }
    }
  } else {
    for (int j = 0; j < count; ++j) {
      uint32_t sum = Factor / 2;
      for (int t = 0; t < Factor; ++t) sum += row[Factor * j + t];
      out[j] = static_cast<Sample>(sum / Factor);
    }
  }
}

template <int Factor, typename Sample>
__attribute__((target("avx2"))) void SumsOfAvx2(const Sample* row, Sample* out, int count) {
  SumsOf<Factor>(row, out, count);
}

template <int Factor, typename Sample>
void SumsOfPlain(const Sample* row, Sample* out, int count) {
  SumsOf<Factor>(row, out, count);
}

template <int Factor, typename Sample>
void NarrowByFactor(const Sample* row, Sample* out, int count) {
  if (HasVectorInstructions(VectorInstructions::avx2)) {
    SumsOfAvx2<Factor>(row, out, count);
  } else {
    SumsOfPlain<Factor>(row, out, count);
  }
}

// The whole factors with a loop of their own.
constexpr int kMostFactor = 8;

template <typename Sample>
bool NarrowByWholeFactor(int factor, const Sample* row, Sample* out, int count) {
  switch (factor) {
    case 2:
      NarrowByFactor<2>(row, out, count);
      return true;
    case 3:
      NarrowByFactor<3>(row, out, count);
      return true;
    case 4:
      NarrowByFactor<4>(row, out, count);
      return true;
    case 5:
      NarrowByFactor<5>(row, out, count);
      return true;
    case 6:
      NarrowByFactor<6>(row, out, count);
      return true;
    case 7:
      NarrowByFactor<7>(row, out, count);
      return true;
    case kMostFactor:
      NarrowByFactor<kMostFactor>(row, out, count);
      return true;
    default:
      return false;
  }
}

}  // namespace

RowNarrowing::RowNarrowing(int from, int to)
    : to_(to),
      columns_(EqualiseTaps(
          ComputeAxisAreaWeights(static_cast<uint32_t>(from), static_cast<uint32_t>(to)),
          static_cast<uint32_t>(from))) {
  if (from % to == 0) factor_ = from / to;
  // The upper half of (sum + total / 2) x ceil(2^64 / total) is the
  // rounded quotient for every sum below 2^32: the product is too large by
  // less than sum / 2^64 < 1 / total.
  const uint32_t total = columns_.total;
  const unsigned __int128 whole = static_cast<unsigned __int128>(1) << 64;
  reciprocal_ = total > 1 ? static_cast<uint64_t>((whole + total - 1) / total) : 0;
}

template <typename Sample>
void RowNarrowing::NarrowByWeights(const Sample* row, Sample* out) const {
  const uint32_t half = columns_.total / 2;
  const size_t taps = columns_.taps;
  for (size_t j = 0; j < static_cast<size_t>(to_); ++j) {
    const Sample* samples = row + columns_.firstSource[j];
    const uint32_t* weights = columns_.weights.data() + j * taps;
    uint64_t sum = half;
    for (size_t t = 0; t < taps; ++t) sum += uint64_t{weights[t]} * samples[t];
    out[j] = static_cast<Sample>((static_cast<unsigned __int128>(sum) * reciprocal_) >> 64);
  }
}

void RowNarrowing::Narrow(const uint8_t* row, uint8_t* out) const {
  if (!NarrowByWholeFactor(factor_, row, out, to_)) NarrowByWeights(row, out);
}

void RowNarrowing::Narrow(const uint16_t* row, uint16_t* out) const {
  if (!NarrowByWholeFactor(factor_, row, out, to_)) NarrowByWeights(row, out);
}

void RowNarrowing::NarrowRows(const uint8_t* from, ptrdiff_t fromPitch, uint8_t* to,
                              ptrdiff_t toPitch, int rows, bool words) const {
  for (int row = 0; row < rows; ++row) {
    const uint8_t* in = from + row * fromPitch;
    uint8_t* out = to + row * toPitch;
    if (words) {
      Narrow(reinterpret_cast<const uint16_t*>(in), reinterpret_cast<uint16_t*>(out));
    } else {
      Narrow(in, out);
    }
  }
}

}  // namespace tallowick
