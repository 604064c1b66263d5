// OpenBLAS keeps one thread count for the whole process, so every call that
// sets it and runs under it holds this one lock: the scan's algebra and the
// solves of the S-parameters alike.
#pragma once

#include <mutex>

namespace array {

std::mutex& blas_mutex();

}  // namespace array
