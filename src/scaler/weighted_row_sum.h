// The vertical step of the smoothing stretch for 16-bit sums: one pass over
// several picture rows at once, each byte weighed and added up in registers,
// so that a row of sums is stored once however many rows go into it. The
// sums are exact (they fit 16 bits wherever the stretch uses them), so every
// instruction set gives the same values as the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scaler/vector_instructions.h"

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

// The same over `rowCount` rows, any number of them, row r starting at
// firstRow + r x step, with `weights[r]` each below 65,536: as many calls of
// `WeightedRowSum` as it takes, the first adding to the sums only with
// `add`.
void WeightedRowsSum(uint16_t* sums, const uint8_t* firstRow, ptrdiff_t step,
                     const uint32_t* weights, size_t rowCount, size_t count, bool add,
                     VectorInstructions instructions = VectorInstructions::best);

}  // namespace tallowick
