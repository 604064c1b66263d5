// The kernel in AVX-512 lanes. This file alone is compiled for AVX-512; it
// is called only where the CPU has it.
#if defined(__x86_64__)
#include "field/simd/kernel_impl.h"
#include "field/simd/lanes_avx512.h"

namespace field::simd {

const Kernel AVX512_KERNEL = kernel_of<Avx512Lanes, 2>();

}  // namespace field::simd
#endif
