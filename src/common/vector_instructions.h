// Which vector instructions the processor has, asked here alone by every
// kernel that has forms for several: the drawings of the scaler (a plain
// loop and, on x86-64, SSE2 and AVX2 forms that give the same values, the
// widest the processor has being chosen at run time), its paired-tap
// stretch and the intake's narrowing of rows (AVX2 where there is).
#pragma once

namespace tallowick {

// `best` is the widest this processor has.
enum class VectorInstructions { plain, sse2, avx2, best };

// Whether this processor (and this build) has `instructions`.
bool HasVectorInstructions(VectorInstructions instructions);

// `instructions` with `best` resolved to the widest set there is (plain where
// the build has no vector code); any other value is given back unchanged.
VectorInstructions ResolveVectorInstructions(VectorInstructions instructions);

}  // namespace tallowick
