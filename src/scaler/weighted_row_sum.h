// The vertical step of the smoothing stretch for 16-bit sums: one pass over
// several picture rows at once, each sample weighed and added up in
// registers, so that a row of sums is stored once however many rows go into
// it. The rows hold bytes, or 16-bit words of 10- or 12-bit samples. The sums
// are exact (they fit 16 bits wherever the stretch uses them), so every
// instruction set gives the same values as the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vector_instructions.h"

namespace tallowick {

// Rows handed to one call at most.
inline constexpr unsigned weightedRowSumMostRows = 8;

// sums[i] = (add ? sums[i] : 0) + the sum over r < rowCount of
// weights[r] x rows[r][i], for i < count, in 16-bit arithmetic. `rowCount`
// is 1 to `weightedRowSumMostRows`; `instructions` one that the processor
// has.
void WeightedRowSum(uint16_t* sums, const uint8_t* const* rows, const uint16_t* weights,
                    unsigned rowCount, size_t count, bool add,
                    VectorInstructions instructions = VectorInstructions::best);
// The same for rows of 16-bit words, each word shifted right by `shift`
// (below 16) before it is weighed: (rows[r][i] >> shift) in place of
// rows[r][i].
void WeightedRowSum(uint16_t* sums, const uint16_t* const* rows, const uint16_t* weights,
                    unsigned rowCount, size_t count, bool add, unsigned shift,
                    VectorInstructions instructions = VectorInstructions::best);

// The same over `rowCount` rows, any number of them, row r starting at
// firstRow + r x step (in samples), with `weights[r]` each below 65,536: as
// many calls of `WeightedRowSum` as it takes, the first adding to the sums
// only with `add`.
void WeightedRowsSum(uint16_t* sums, const uint8_t* firstRow, ptrdiff_t step,
                     const uint32_t* weights, size_t rowCount, size_t count, bool add,
                     VectorInstructions instructions = VectorInstructions::best);
void WeightedRowsSum(uint16_t* sums, const uint16_t* firstRow, ptrdiff_t step,
                     const uint32_t* weights, size_t rowCount, size_t count, bool add,
                     unsigned shift, VectorInstructions instructions = VectorInstructions::best);

}  // namespace tallowick
