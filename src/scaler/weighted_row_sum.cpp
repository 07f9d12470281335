/*
 * Adds weighted picture rows into 16-bit sums, with SSE2 or AVX2 where the build is for x86-64 and
 * with a plain loop elsewhere. A call for a long run of rows is cut into groups of at most eight,
 * whose row pointers and narrowed weights are gathered in small local arrays. For a group, a
 * kernel compiled for exactly that number of rows does the whole blocks and returns how many
 * values it finished; the plain loop does the rest from there. The arithmetic wraps at 16 bits on
 * both paths, so it makes no difference where one hands over to the other.
 */
#include "scaler/weighted_row_sum.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#define TALLOWICK_X86_SUMS 1
#endif

namespace tallowick {

namespace {

// Values [begin, count), one at a time; words shifted right by `shift`
// first (bytes have none).
template <typename Sample>
void PlainSum(uint16_t* sums, const Sample* const* rows, const uint16_t* weights, unsigned rowCount,
              size_t begin, size_t count, bool add, unsigned shift) {
  // Starts where a vector kernel stopped, or at 0 if none ran; with `begin` equal to `count`
  // nothing is touched.
  for (size_t i = begin; i < count; ++i) {
    // Without `add` the old sums are not read, so the buffer may hold anything beforehand.
    uint16_t sum = add ? sums[i] : 0;
    // The cast keeps the low 16 bits after each row, as the vector lanes do: 65,000 + 3 x 200 =
    // 65,600 is kept as 64.
    for (unsigned r = 0; r < rowCount; ++r)
      sum = static_cast<uint16_t>(sum + weights[r] * (rows[r][i] >> shift));
    sums[i] = sum;
  }
}

#if defined(TALLOWICK_X86_SUMS)

// The values i and i + half of a row as 16-bit lanes, `half` being a
// vector's lanes: bytes widened, words shifted right by `shift`.
inline void Sse2Halves(const uint8_t* row, __m128i /*shift*/, __m128i& first, __m128i& second) {
  // Interleaving with zero bytes makes little-endian words of the same value: bytes 0 to 7 go to
  // `first`, 8 to 15 to `second`. The load is an unaligned one, so a row may start at any address.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  first = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  second = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
}

inline void Sse2Halves(const uint16_t* row, __m128i shift, __m128i& first, __m128i& second) {
  // A logical shift brings in zeros, so words of 32,768 and more are not taken for negative ones.
  // The shift count sits in a register because it is known only at run time.
  first = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), shift);
  second = _mm_srl_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)), shift);
}

// The attribute allows AVX2 in this function even if the rest of the file is built without it. It
// may run only on a processor that has AVX2.
__attribute__((target("avx2"))) inline void Avx2Halves(const uint8_t* row, __m128i /*shift*/,
                                                       __m256i& first, __m256i& second) {
  // Widens 16 bytes across the whole register in order. The 256-bit unpack instructions work
  // within each 128-bit half and would leave the values out of step with the sums.
  first = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
  second = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
}

__attribute__((target("avx2"))) inline void Avx2Halves(const uint16_t* row, __m128i shift,
                                                       __m256i& first, __m256i& second) {
  first = _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), shift);
  second = _mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16)), shift);
}

// Each of these does the values up to the last whole block and gives how many
// that was; the rows are unrolled.

template <typename Sample, unsigned Rows>
size_t Sse2Sum(uint16_t* sums, const Sample* const* rows, const uint16_t* weights, size_t count,
               bool add, unsigned shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(shift));
  __m128i weight[Rows];
  // The sign of the cast weight does not matter, as the low 16 bits of a product are the same
  // either way: 40,000 becomes -25,536, and times 1 that is again the bit pattern of 40,000.
  for (unsigned r = 0; r < Rows; ++r) weight[r] = _mm_set1_epi16(static_cast<int16_t>(weights[r]));
  size_t i = 0;
  // Written as `i + 16 <= count` because `count - 16` would wrap for counts below 16. A count of
  // 37 gives blocks at 0 and 16 and a return value of 32.
  for (; i + 16 <= count; i += 16) {
    __m128i low = add ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i)) : zero;
    __m128i high = add ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 8)) : zero;
    // `Rows` is a compile-time constant, which lets the compiler unroll this loop and keep both
    // sums in registers until the rows are done.
    for (unsigned r = 0; r < Rows; ++r) {
      __m128i first, second;
      Sse2Halves(rows[r] + i, shiftCount, first, second);
      low = _mm_add_epi16(low, _mm_mullo_epi16(first, weight[r]));
      high = _mm_add_epi16(high, _mm_mullo_epi16(second, weight[r]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), high);
  }
  return i;
}

template <typename Sample, unsigned Rows>
__attribute__((target("avx2"))) size_t Avx2Sum(uint16_t* sums, const Sample* const* rows,
                                               const uint16_t* weights, size_t count, bool add,
                                               unsigned shift) {
  const __m128i shiftCount = _mm_cvtsi32_si128(static_cast<int>(shift));
  __m256i weight[Rows];
  for (unsigned r = 0; r < Rows; ++r) {
    weight[r] = _mm256_set1_epi16(static_cast<int16_t>(weights[r]));
  }
  size_t i = 0;
  // Twice the SSE2 block: a count of 100 gives 96 here and leaves 4 values to the plain loop.
  for (; i + 32 <= count; i += 32) {
    __m256i low = add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i))
                      : _mm256_setzero_si256();
    __m256i high = add ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 16))
                       : _mm256_setzero_si256();
    for (unsigned r = 0; r < Rows; ++r) {
      __m256i first, second;
      Avx2Halves(rows[r] + i, shiftCount, first, second);
      low = _mm256_add_epi16(low, _mm256_mullo_epi16(first, weight[r]));
      high = _mm256_add_epi16(high, _mm256_mullo_epi16(second, weight[r]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i + 16), high);
  }
  return i;
}

// The number of rows is no parameter, so kernels compiled for different numbers share this type
// and fit one table.
template <typename Sample>
using BlockSum = size_t (*)(uint16_t*, const Sample* const*, const uint16_t*, size_t, bool,
                            unsigned);

// A function template cannot be passed as a template argument but a class template can, so the
// struct carries the function into `KernelsByRows`.
template <typename Sample, unsigned Rows>
struct Sse2Kernel {
  static size_t Run(uint16_t* s, const Sample* const* r, const uint16_t* w, size_t n, bool a,
                    unsigned shift) {
    return Sse2Sum<Sample, Rows>(s, r, w, n, a, shift);
  }
};

template <typename Sample, unsigned Rows>
struct Avx2Kernel {
  static size_t Run(uint16_t* s, const Sample* const* r, const uint16_t* w, size_t n, bool a,
                    unsigned shift) {
    return Avx2Sum<Sample, Rows>(s, r, w, n, a, shift);
  }
};

template <typename Sample, template <typename, unsigned> class Kernel>
const BlockSum<Sample>* KernelsByRows() {
  // Entry n - 1 serves n rows. The list must grow with `weightedRowSumMostRows`: entries left out
  // would be null pointers.
  static const BlockSum<Sample> kernels[weightedRowSumMostRows] = {
      Kernel<Sample, 1>::Run, Kernel<Sample, 2>::Run, Kernel<Sample, 3>::Run,
      Kernel<Sample, 4>::Run, Kernel<Sample, 5>::Run, Kernel<Sample, 6>::Run,
      Kernel<Sample, 7>::Run, Kernel<Sample, 8>::Run};
  return kernels;
}

// Gives the table for an instruction set, or null when the plain loop is to do everything.
template <typename Sample>
const BlockSum<Sample>* KernelsFor(VectorInstructions instructions) {
  switch (instructions) {
    case VectorInstructions::plain:
      return nullptr;
    case VectorInstructions::sse2:
      return KernelsByRows<Sample, Sse2Kernel>();
    case VectorInstructions::avx2:
      return KernelsByRows<Sample, Avx2Kernel>();
    case VectorInstructions::best:
      break;
  }
  // Chosen once for each sample type, on the first call with `best`. The inner call names a
  // definite set and returns from the switch, so it does not come back to this static while it is
  // being initialised. SSE2 needs no test, being part of x86-64.
  static const BlockSum<Sample>* const best = KernelsFor<Sample>(
      HasVectorInstructions(VectorInstructions::avx2) ? VectorInstructions::avx2
                                                      : VectorInstructions::sse2);
  return best;
}

#endif

template <typename Sample>
void SumOfRows(uint16_t* sums, const Sample* const* rows, const uint16_t* weights,
               unsigned rowCount, size_t count, bool add, unsigned shift,
               VectorInstructions instructions) {
  size_t done = 0;
#if defined(TALLOWICK_X86_SUMS)
  if (const BlockSum<Sample>* kernels = KernelsFor<Sample>(instructions)) {
    // `rowCount` must be 1 to 8 here, since it picks the table entry directly.
    done = kernels[rowCount - 1](sums, rows, weights, count, add, shift);
  }
#else
  (void)instructions;
#endif
  PlainSum(sums, rows, weights, rowCount, done, count, add, shift);
}

template <typename Sample>
void SumOfSteppedRows(uint16_t* sums, const Sample* firstRow, ptrdiff_t step,
                      const uint32_t* weights, size_t rowCount, size_t count, bool add,
                      unsigned shift, VectorInstructions instructions) {
  const Sample* rows[weightedRowSumMostRows];
  uint16_t rowWeights[weightedRowSumMostRows];
  const Sample* row = firstRow;
  // Twenty rows go as 8, 8 and 4. Only the first group follows the caller's `add`; later ones must
  // add, or they would wipe out the groups before them. With no rows nothing is written.
  for (size_t done = 0; done < rowCount; add = true) {
    const unsigned group =
        static_cast<unsigned>(std::min<size_t>(rowCount - done, weightedRowSumMostRows));
    // `row` runs on from group to group, and a negative `step` walks the rows backwards.
    for (unsigned r = 0; r < group; ++r, row += step) {
      rows[r] = row;
      // Loses nothing as long as the weights are below 65,536.
      rowWeights[r] = static_cast<uint16_t>(weights[done + r]);
    }
    SumOfRows(sums, rows, rowWeights, group, count, add, shift, instructions);
    done += group;
  }
}

}  // namespace

void WeightedRowSum(uint16_t* sums, const uint8_t* const* rows, const uint16_t* weights,
                    unsigned rowCount, size_t count, bool add, VectorInstructions instructions) {
  SumOfRows(sums, rows, weights, rowCount, count, add, 0, instructions);
}

void WeightedRowSum(uint16_t* sums, const uint16_t* const* rows, const uint16_t* weights,
                    unsigned rowCount, size_t count, bool add, unsigned shift,
                    VectorInstructions instructions) {
  SumOfRows(sums, rows, weights, rowCount, count, add, shift, instructions);
}

void WeightedRowsSum(uint16_t* sums, const uint8_t* firstRow, ptrdiff_t step,
                     const uint32_t* weights, size_t rowCount, size_t count, bool add,
                     VectorInstructions instructions) {
  SumOfSteppedRows(sums, firstRow, step, weights, rowCount, count, add, 0, instructions);
}

void WeightedRowsSum(uint16_t* sums, const uint16_t* firstRow, ptrdiff_t step,
                     const uint32_t* weights, size_t rowCount, size_t count, bool add,
                     unsigned shift, VectorInstructions instructions) {
  SumOfSteppedRows(sums, firstRow, step, weights, rowCount, count, add, shift, instructions);
}

}  // namespace tallowick
