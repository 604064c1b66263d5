// The kernel in AVX2 lanes. This file alone is compiled for AVX2; it is
// called only where the CPU has it.
#if defined(__x86_64__)
#include "field/simd/kernel_impl.h"
#include "field/simd/lanes_avx2.h"

namespace field::simd {

const Kernel AVX2_KERNEL = kernel_of<Avx2Lanes, 2>();

}  // namespace field::simd
#endif
