// The kernel on the target's baseline: the scalar template everywhere, and
// SSE2 lanes on x86-64.
#include "field/simd/kernel_impl.h"
#include "field/simd/lanes_scalar.h"
#if defined(__x86_64__)
#include "field/simd/lanes_sse2.h"
#endif

namespace field::simd {

const Kernel SCALAR_KERNEL = kernel_of<ScalarLanes, 1>();
#if defined(__x86_64__)
const Kernel SSE2_KERNEL = kernel_of<Sse2Lanes, 2>();
#endif

}  // namespace field::simd
