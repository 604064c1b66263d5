// The self-term tables of the square and the circular patch, typed again in
// double precision for the tests, so that the models' own copies are checked
// against them rather than against themselves.
#pragma once

#include <vector>

namespace testsupport {

// Square patch: resonant length in wavelengths against Rt.
inline const std::vector<double> SQ_X = {0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.22, 0.24,
                                         0.26, 0.28, 0.30, 0.32, 0.34, 0.36, 0.38, 0.40,
                                         0.42, 0.44, 0.46, 0.48, 0.50, 0.52};
inline const std::vector<double> SQ_RT = {
    111.6,  93.759, 81.13,  71.755, 64.546, 58.848, 54.246, 50.458, 47.292, 44.606, 42.296,
    40.283, 38.504, 36.911, 35.464, 34.131, 32.885, 31.707, 30.579, 29.49,  28.431, 27.398};
// Circular patch: radius in wavelengths against Rt.
inline const std::vector<double> CI_X = {0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12, 0.13, 0.14,
                                         0.15, 0.16, 0.17, 0.18, 0.19, 0.20, 0.21, 0.22, 0.23,
                                         0.24, 0.25, 0.26, 0.27, 0.28, 0.29, 0.30};
inline const std::vector<double> CI_RT = {103.56, 89.684, 79.408, 71.539, 65.358, 60.408, 56.386,
                                          53.081, 50.343, 48.061, 46.154, 44.557, 43.22,  42.103,
                                          41.173, 40.401, 39.762, 39.234, 38.794, 38.421, 38.093,
                                          37.789, 37.487, 37.163, 36.796};

}  // namespace testsupport
