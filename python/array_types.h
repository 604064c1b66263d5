// What the array classes of the Python module hold (private to the
// module): an element and its pair calls, an array and its matrices, and
// numpy arrays that own the storage of a vector.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/array.h"

namespace mc_python {

namespace py = pybind11;

using complex64 = std::complex<float>;
using complex128 = std::complex<double>;

// A numpy array that owns the vector's storage, without a copy.
template <class T>
inline py::array_t<T> owned(std::vector<T>&& v, std::vector<py::ssize_t> shape) {
  auto* held = new std::vector<T>(std::move(v));
  py::capsule free(held, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(shape, held->data(), free);
}

// The reference of the ports: a resistance in ohm, or "conjugate" (each
// port the conjugate of its element's self impedance).
inline mc::Reference reference_of(const py::object& z0) {
  mc::Reference r;
  if (py::isinstance<py::str>(z0)) {
    if (z0.cast<std::string>() != "conjugate") {
      throw py::value_error("z0 must be a resistance in ohm or 'conjugate'");
    }
    r.conjugate = true;
  } else {
    r.z0_ohm = z0.cast<double>();
  }
  return r;
}

// An element as Python holds it: the parameters, and its pair calls made on
// first use.
struct PyElement {
  mc::Element e;
  mutable std::mutex mutex;
  mutable std::vector<std::shared_ptr<const mc::Pair>> pairs;

  explicit PyElement(mc::Element el) : e(std::move(el)) { pair(0); }

  std::size_t frequencies() const {
    if (const auto* v = std::get_if<mc::VeeElement>(&e)) return v->frequencies_ghz.size();
    return 1;
  }
  const mc::Pair& pair(std::size_t k) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (pairs.empty()) {
      for (std::size_t i = 0; i < frequencies(); ++i)
        pairs.push_back(std::make_shared<mc::Pair>(e, i));
    }
    if (k >= pairs.size()) {
      throw py::index_error("frequency " + std::to_string(k) + " of " +
                            std::to_string(pairs.size()));
    }
    return *pairs[k];
  }
};

// An array as Python holds it: its layout, and each frequency's matrix once
// computed, shared with numpy read-only.
struct PyArray {
  std::shared_ptr<PyElement> element;
  std::optional<mc::Grid> grid;
  std::vector<mc::Position> positions;
  std::vector<double> orientations;
  int threads = 0;
  std::shared_ptr<mc::Array> array;
  // The matrices of every frequency, one after the other, made on first
  // use: (N, N), or (F, N, N) for F frequencies; read-only.
  py::object matrix = py::none();
  std::size_t frequencies() const { return array->frequencies_ghz().size(); }
};

// Array.scan and the class of its result (python/scan_module.cpp).
void add_array_scan(py::module_& m, py::class_<PyArray, std::shared_ptr<PyArray>>& array);

}  // namespace mc_python
