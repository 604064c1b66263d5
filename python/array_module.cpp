// Arrays in the Python module: element objects, Array with its matrix, S
// and Touchstone files as numpy arrays, and the fill of a large matrix on a
// Dask cluster block by block (python/array_dask.py, run at import).
#include <pybind11/complex.h>
#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/array.h"
#include "array_types.h"

namespace py = pybind11;

namespace {

using mc_python::complex128;
using mc_python::complex64;
using mc_python::owned;
using mc_python::PyArray;
using mc_python::PyElement;
using mc_python::reference_of;

// A Python float or int becomes a list of one. Anything else goes through numpy, so lists, tuples
// and arrays of other number types are accepted as well.
std::vector<double> frequency_list(const py::object& f) {
  if (py::isinstance<py::float_>(f) || py::isinstance<py::int_>(f)) return {f.cast<double>()};
  // When the conversion fails, ensure clears Python's own error and returns a null array, so the
  // caller sees the ValueError below. The c_style flag makes the data contiguous, which the
  // pointer range at the end relies on.
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(f);
  if (!a || a.ndim() > 1) {
    throw py::value_error("frequency_ghz must be a number or a one-dimensional sequence");
  }
  // A zero-dimensional array passes the test above with size 1 and gives one frequency; an empty
  // sequence gives an empty list.
  return std::vector<double>(a.data(), a.data() + a.size());
}

// The element's parameters by name, for pickling and repr.
py::dict parameters(const mc::Element& e) {
  // The keys set here are the ones element_from reads back. A field added to an element has to be
  // added in both places, or it is lost when the element is pickled.
  py::dict d;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, mc::VeeElement>) {
          d["length_m"] = v.length_m;
          d["diameter_m"] = v.diameter_m;
          // This is a list even for a single frequency; frequency_list takes it back in that form.
          d["frequency_ghz"] = v.frequencies_ghz;
          d["self_points"] = v.self_points;
          d["mutual_points"] = v.mutual_points;
          d["tilt_deg"] = v.tilt_deg;
          d["ground"] = v.ground;
        } else {
          if constexpr (std::is_same_v<T, mc::RectElement>) {
            d["length_m"] = v.length_m;
            d["width_m"] = v.width_m;
          } else if constexpr (std::is_same_v<T, mc::SquareElement>) {
            d["length_m"] = v.length_m;
          } else {
            // Whatever is not a Vee, a rectangle or a square ends here, so a new alternative of
            // the variant needs its own branch unless it too has a radius_m.
            d["radius_m"] = v.radius_m;
          }
          // The three patch models share these fields, and each has a single frequency instead of
          // the Vee's list.
          d["frequency_ghz"] = v.frequency_ghz;
          d["points"] = v.points;
          d["polarization"] = v.polarization;
        }
      },
      e);
  return d;
}

// The element is constructed with the GIL released, so nothing in that constructor may touch a
// Python object. The lock is back before pybind11 wraps the returned pointer.
std::shared_ptr<PyElement> make_element(mc::Element e) {
  py::gil_scoped_release free;
  return std::make_shared<PyElement>(std::move(e));
}

// The inverse of parameters(), used for unpickling. It goes through make_element like the Python
// factories, so a restored element is constructed afresh from its parameters.
std::shared_ptr<PyElement> element_from(const std::string& kind, const py::dict& p) {
  // A key missing from the dict raises KeyError at the cast.
  auto get = [&](const char* k) { return p[k].cast<double>(); };
  if (kind == "vee") {
    // The initialiser follows the order of the struct's fields, with the tilt third and the
    // frequencies fourth. The dict and the Python signature use other orders, so match by field
    // and not by position there.
    mc::VeeElement v{get("length_m"),
                     get("diameter_m"),
                     get("tilt_deg"),
                     frequency_list(p["frequency_ghz"]),
                     p["self_points"].cast<int>(),
                     p["mutual_points"].cast<int>(),
                     p["ground"].cast<bool>()};
    return make_element(v);
  }
  // Read only after the Vee has returned, because its dict holds self_points and mutual_points but
  // no points.
  const int points = p["points"].cast<int>();
  if (kind == "rect") {
    return make_element(mc::RectElement{get("length_m"), get("width_m"), get("frequency_ghz"),
                                        points, get("polarization")});
  }
  if (kind == "square") {
    return make_element(
        mc::SquareElement{get("length_m"), get("frequency_ghz"), points, get("polarization")});
  }
  // Reached for each kind not matched above, with no test for "disc" itself; a dict without
  // radius_m then fails with KeyError.
  return make_element(
      mc::DiscElement{get("radius_m"), get("frequency_ghz"), points, get("polarization")});
}

// Accepts 0 to 1024 inclusive: -1 and 1025 both raise ValueError, and 0 is passed on unchanged.
void check_threads(int threads) {
  if (threads < 0 || threads > 1024) {
    throw py::value_error("invalid thread count: it must be 0 (every CPU) or 1 to 1024 (got " +
                          std::to_string(threads) + ")");
  }
}

// The common end of the Python constructor, Array.grid and unpickling. The arguments are stored
// beside the mc::Array made from them, because pickling sends these and not the computed object.
std::shared_ptr<PyArray> build(std::shared_ptr<PyElement> element, std::optional<mc::Grid> grid,
                               std::vector<mc::Position> positions,
                               std::vector<double> orientations, int threads) {
  // Comes first, so that a bad count is refused before an array is built.
  check_threads(threads);
  auto a = std::make_shared<PyArray>();
  a->element = std::move(element);
  a->grid = grid;
  a->positions = std::move(positions);
  a->orientations = std::move(orientations);
  a->threads = threads;
  {
    // From here on only C++ data already stored in the new object is read, so other Python threads
    // may run meanwhile. The element and the layout must therefore be set before this block.
    py::gil_scoped_release free;
    // A grid takes precedence: when one is given, the positions and orientations play no part in
    // the construction.
    a->array = grid ? std::make_shared<mc::Array>(a->element->e, *grid)
                    : std::make_shared<mc::Array>(a->element->e, a->positions, a->orientations);
  }
  return a;
}

// Copies the rows into C++ positions, so later changes to the caller's array have no effect on the
// result.
std::vector<mc::Position> positions_from(const py::object& o) {
  auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(o);
  // The number of dimensions is tested before shape(1) is read, since a one-dimensional array has
  // no second axis.
  if (!a || a.ndim() != 2 || (a.shape(1) != 2 && a.shape(1) != 3)) {
    throw py::value_error(
        "positions_m must be an (N, 2) array of x, y or an (N, 3) array of x, y, z in metres");
  }
  const py::ssize_t n = a.shape(0), c = a.shape(1);
  std::vector<mc::Position> p(static_cast<std::size_t>(n));
  for (py::ssize_t i = 0; i < n; ++i) {
    // Two columns mean z = 0: the row (0.1, 0.2) becomes {0.1, 0.2, 0.0}.
    p[i] = {a.at(i, 0), a.at(i, 1), c == 3 ? a.at(i, 2) : 0.0};
  }
  return p;
}

// Computes the matrices of all the frequencies on the first call and keeps them in a.matrix; later
// calls return that same numpy array. The caller must hold the GIL.
py::object matrix_of(PyArray& a) {
  if (a.matrix.is_none()) {
    const auto N = static_cast<py::ssize_t>(a.array->size());
    const auto F = static_cast<py::ssize_t>(a.frequencies());
    std::vector<complex64> all;
    {
      // Only C++ work happens in this scope. The numpy array has to be made after it closes, with
      // the GIL held again.
      py::gil_scoped_release free;
      for (py::ssize_t k = 0; k < F; ++k) {
        const std::vector<complex64> M = a.array->matrix(static_cast<std::size_t>(k), a.threads);
        // Appending in order of frequency puts matrix k at offset k * N * N, which is where
        // matrix_at looks for it.
        all.insert(all.end(), M.begin(), M.end());
      }
    }
    // A single frequency drops the leading axis, so Python sees (N, N) and not (1, N, N).
    py::array_t<complex64> m =
        F == 1 ? owned(std::move(all), {N, N}) : owned(std::move(all), {F, N, N});
    // Clears numpy's writeable flag. Every caller gets the same cached array, and S and the
    // Touchstone files are computed from it, so a write from Python would alter later results.
    py::detail::array_proxy(m.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    a.matrix = std::move(m);
  }
  return a.matrix;
}

// The matrix of frequency k, which a.matrix keeps alive.
std::span<const complex64> matrix_at(PyArray& a, std::size_t k) {
  // This may trigger the whole fill, and it handles Python references, so call it with the GIL
  // held. The local reference ends with the function; the span stays valid because a.matrix still
  // owns the data.
  const auto m = py::reinterpret_borrow<py::array>(matrix_of(a));
  const auto NN =
      static_cast<std::size_t>(a.array->size()) * static_cast<std::size_t>(a.array->size());
  // With N = 3 each matrix has 9 entries, so k = 2 starts at entry 18. The index k is not checked
  // here; the callers loop below a.frequencies().
  return {static_cast<const complex64*>(m.data()) + k * NN, NN};
}

// One array per frequency stacked, or the one array alone.
template <class T>
py::object stacked(std::vector<std::vector<T>>&& per_frequency, py::ssize_t N) {
  // Each inner vector must hold N * N entries. The outer vector is consumed: with one frequency
  // its only matrix is moved out, otherwise all are copied end to end, for example 3 matrices of 4
  // x 4 into 48 entries.
  const auto F = static_cast<py::ssize_t>(per_frequency.size());
  if (F == 1) return owned(std::move(per_frequency[0]), {N, N});
  std::vector<T> all;
  all.reserve(static_cast<std::size_t>(F * N * N));
  for (auto& v : per_frequency) all.insert(all.end(), v.begin(), v.end());
  return owned(std::move(all), {F, N, N});
}

// Nothing is cached here: each call works out S again from the cached matrix, since the reference
// may differ from call to call.
py::object s_of(PyArray& a, const py::object& z0) {
  // Interpreted before the loop, while the GIL is held, and ahead of the possibly long matrix
  // fill.
  const mc::Reference r = reference_of(z0);
  std::vector<std::vector<complex128>> out;
  for (std::size_t k = 0; k < a.frequencies(); ++k) {
    const std::span<const complex64> M = matrix_at(a, k);
    // Declared after matrix_at and inside the loop on purpose. The lock is taken back at the end
    // of each pass, before the next matrix_at or the final stacked() touches Python objects.
    py::gil_scoped_release free;
    out.push_back(a.array->s(M, r, a.threads));
  }
  return stacked(std::move(out), a.array->size());
}

// Compares the whole string, so "s" or "SY" is refused; after that the first character alone
// identifies the parameter.
char parameter_of(const std::string& p) {
  if (p != "S" && p != "Z" && p != "Y") throw py::value_error("parameter must be 'S', 'Z' or 'Y'");
  return p[0];
}

// Takes any Python iterable and applies str() to each item, so numbers may stand among the
// comments. This runs Python code and needs the GIL; an empty tuple gives no comments.
std::vector<std::string> comments_of(const py::object& c) {
  std::vector<std::string> out;
  for (const py::handle h : c) out.push_back(py::str(h).cast<std::string>());
  return out;
}

// The class of every element of an array.
void add_element_class(py::module_& m) {
  // The shared_ptr holder lets a Python Element and the arrays built on it own the same object, so
  // an array keeps its element alive after the Python name is gone.
  py::class_<PyElement, std::shared_ptr<PyElement>> element(
      m, "Element", "An element of an array: one of VeeElement, RectElement, ...");
  element
      .def_property_readonly(
          "kind", [](const PyElement& e) { return std::string(mc::element_kind(e.e)); },
          "'vee', 'rect', 'square' or 'disc'.")
      .def_property_readonly(
          "parameters", [](const PyElement& e) { return parameters(e.e); },
          "The parameters, by name.")
      .def(
          "self_term",
          [](const PyElement& e, double height_m, std::size_t frequency) {
            // The pair of the chosen frequency is looked up with the GIL held, and only the
            // computation runs without it.
            const mc::Pair& p = e.pair(frequency);
            py::gil_scoped_release free;
            return p.self_term(height_m);
          },
          py::kw_only(), py::arg("height_m") = 0.0, py::arg("frequency") = 0,
          "The self term: Z11 (ohm) of a dipole centred at height_m over ground, or G (S) of a "
          "patch; frequency is the number of the element's frequency.")
      .def(
          "mutual",
          [](const PyElement& e, double dx_m, double dy_m, std::pair<double, double> heights_m,
             std::size_t frequency) {
            const mc::Pair& p = e.pair(frequency);
            py::gil_scoped_release free;
            // The first height belongs to element m, the one at the offset, and the second to
            // element n at the origin.
            return p.mutual(dx_m, dy_m, heights_m.first, heights_m.second);
          },
          py::kw_only(), py::arg("dx_m"), py::arg("dy_m"),
          py::arg("heights_m") = std::pair<double, double>(0.0, 0.0), py::arg("frequency") = 0,
          R"(The pair call at an offset: Z_mn (ohm) or Y_mn (S) of element m at
(dx_m, dy_m) = r_m - r_n from element n at the origin, in the element's
frame (x along the dipole or the patch's resonant length). heights_m =
(h_m, h_n) over ground. NaN when the two touch or overlap. Every entry of
an Array's matrix is this call at its pair's offset.)")
      .def(py::pickle(
          [](const PyElement& e) {
            // The state is the kind and the dict of parameters, nothing computed. Changing either
            // breaks reading in element_from.
            return py::make_tuple(std::string(mc::element_kind(e.e)), parameters(e.e));
          },
          [](const py::tuple& t) {
            return element_from(t[0].cast<std::string>(), t[1].cast<py::dict>());
          }))
      .def("__repr__", [](const PyElement& e) {
        return "<" + std::string(mc::element_kind(e.e)) + " element " +
               py::repr(parameters(e.e)).cast<std::string>() + ">";
      });
}

// The element of each model, by its parameters.
void add_element_factories(py::module_& m) {
  // The factories are plain functions that all return the one class Element, so VeeElement and the
  // others are not types in Python and isinstance cannot be used with them.
  m.def(
      "VeeElement",
      [](double length_m, double diameter_m, const py::object& frequency_ghz, int self_points,
         int mutual_points, double tilt_deg, bool ground) {
        // tilt_deg moves to third place here, as the struct wants it, although the Python
        // signature has it after the points.
        return make_element(mc::VeeElement{length_m, diameter_m, tilt_deg,
                                           frequency_list(frequency_ghz), self_points,
                                           mutual_points, ground});
      },
      py::kw_only(), py::arg("length_m"), py::arg("diameter_m"), py::arg("frequency_ghz"),
      py::arg("self_points"), py::arg("mutual_points"), py::arg("tilt_deg") = 0.0,
      py::arg("ground") = false,
      R"(A Vee dipole along x, its arms tilted down by tilt_deg, in free space or
over a ground plane in z = 0. frequency_ghz is one frequency or an
increasing sequence of them: an Array then has one matrix per frequency.
The points are per arm, as in vee().)");
  m.def(
      "RectElement",
      [](double length_m, double width_m, double frequency_ghz, int points, double polarization) {
        return make_element(
            mc::RectElement{length_m, width_m, frequency_ghz, points, polarization});
      },
      py::kw_only(), py::arg("length_m"), py::arg("width_m"), py::arg("frequency_ghz"),
      py::arg("points"), py::arg("polarization") = 0.0,
      "A rectangular patch, its effective length along x; as rect().");
  m.def(
      "SquareElement",
      [](double length_m, double frequency_ghz, int points, double polarization) {
        return make_element(mc::SquareElement{length_m, frequency_ghz, points, polarization});
      },
      py::kw_only(), py::arg("length_m"), py::arg("frequency_ghz"), py::arg("points"),
      py::arg("polarization") = 0.0, "A square patch; as square().");
  m.def(
      "DiscElement",
      [](double radius_m, double frequency_ghz, int points, double polarization) {
        return make_element(mc::DiscElement{radius_m, frequency_ghz, points, polarization});
      },
      py::kw_only(), py::arg("radius_m"), py::arg("frequency_ghz"), py::arg("points"),
      py::arg("polarization") = 0.0, "A circular patch; as disc().");
}

// An array made, and what it is made of.
void add_array_layout(py::class_<PyArray, std::shared_ptr<PyArray>>& array) {
  array
      .def(py::init([](std::shared_ptr<PyElement> element, const py::object& positions_m,
                       const py::object& orientations_deg, int threads) {
             // Stays empty when orientations_deg is None, and is passed on empty in that case.
             std::vector<double> o;
             if (!orientations_deg.is_none()) {
               auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
                   orientations_deg);
               // Unlike a frequency, a bare number is refused here: it converts to a
               // zero-dimensional array, and only one dimension is accepted.
               if (!a || a.ndim() != 1) {
                 throw py::value_error("orientations_deg must be a one-dimensional array");
               }
               o.assign(a.data(), a.data() + a.size());
             }
             return build(std::move(element), std::nullopt, positions_from(positions_m), o,
                          threads);
           }),
           py::arg("element"), py::arg("positions_m"), py::kw_only(),
           py::arg("orientations_deg") = py::none(), py::arg("threads") = 0)
      .def_static(
          "grid",
          [](std::shared_ptr<PyElement> element, int nx, int ny, double dx_m, double dy_m,
             double row_offset_m, double height_m, int threads) {
            // The two empty lists stand for positions and orientations, which the grid replaces.
            return build(std::move(element), mc::Grid{nx, ny, dx_m, dy_m, row_offset_m, height_m},
                         {}, {}, threads);
          },
          py::arg("element"), py::kw_only(), py::arg("nx"), py::arg("ny"), py::arg("dx_m"),
          py::arg("dy_m"), py::arg("row_offset_m") = 0.0, py::arg("height_m") = 0.0,
          py::arg("threads") = 0,
          "nx x ny elements, element i + nx j at (i dx_m + row_offset_m on the odd rows j, "
          "j dy_m), all at height_m (dipoles over ground).")
      .def_property_readonly("size", [](const PyArray& a) { return a.array->size(); })
      .def_property_readonly("element", [](const PyArray& a) { return a.element; })
      .def_property_readonly(
          "kind", [](const PyArray& a) { return std::string(a.array->impedance() ? "Z" : "Y"); },
          "'Z' for dipoles (ohm), 'Y' for patches (S).")
      .def_property_readonly(
          "polarized", [](const PyArray& a) { return a.array->polarized(); },
          "True for patches of a polarization other than 0: the matrix is that of the "
          "elements' polarization networks, formed whole, never block by block.")
      .def_property_readonly("frequencies_ghz",
                             [](const PyArray& a) {
                               // A copy, moved into the numpy array that is returned, so writing
                               // to that array does not change the Array.
                               std::vector<double> f = a.array->frequencies_ghz();
                               // Taken before the move on the next line, which leaves f without
                               // its contents.
                               const auto n = static_cast<py::ssize_t>(f.size());
                               return owned(std::move(f), {n});
                             })
      .def_property_readonly("positions_m", [](const PyArray& a) {
        // Read from the mc::Array and not from a.positions, which is empty for an array made by
        // grid().
        std::vector<double> p;
        for (const mc::Position& q : a.array->positions()) {
          // Three numbers per element, row after row, which is the layout of the (n, 3) array
          // returned below.
          p.insert(p.end(), {q.x_m, q.y_m, q.z_m});
        }
        const auto n = static_cast<py::ssize_t>(a.array->size());
        return owned(std::move(p), {n, 3});
      });
}

// What an array computes.
void add_array_results(py::class_<PyArray, std::shared_ptr<PyArray>>& array) {
  array
      .def_property_readonly(
          "matrix", &matrix_of,
          R"(The N x N matrix (complex64), or (F, N, N) for F frequencies; read-only.
For polarized patches, Y at the feeds of the elements' polarization
networks: the 2N-port of the modes reduced, its diagonal no longer G.)")
      .def("s", &s_of, py::kw_only(), py::arg("z0") = 50.0,
           R"(The scattering matrix (complex128), N x N or (F, N, N).

z0 = a resistance (ohm): S for that real reference on every port.
z0 = 'conjugate': each port referred to the conjugate of its element's
self impedance (conj(Z_mm) of a dipole, 1/G of a patch, polarized or
not): the power-wave S, whose |S21|**2 for two elements is the coupling
the pair programs list.)")
      .def(
          "write_touchstone",
          [](PyArray& a, const std::string& path, const std::string& parameter, double z0,
             const py::object& comments) -> py::object {
            // The parameter and the comments are converted before the loop, so a wrong letter is
            // refused before any matrix is computed, and the comments are plain strings by the
            // time the GIL is released.
            const char p = parameter_of(parameter);
            const std::vector<std::string> c = comments_of(comments);
            std::vector<std::vector<complex64>> M;
            for (std::size_t k = 0; k < a.frequencies(); ++k) {
              const std::span<const complex64> s = matrix_at(a, k);
              // Copies each matrix out of the cached array, because the writer takes a vector per
              // frequency.
              M.emplace_back(s.begin(), s.end());
            }
            {
              py::gil_scoped_release free;
              a.array->write_touchstone(path, p, z0, M, c, a.threads);
            }
            // For S the result is computed by s_of with the same z0 and comes back as complex128.
            // For Z or Y the copied matrices are returned as complex64, and moving them is
            // possible because the file is already written.
            if (p == 'S') return s_of(a, py::float_(z0));
            return stacked(std::move(M), a.array->size());
          },
          py::arg("path"), py::kw_only(), py::arg("parameter") = "S", py::arg("z0") = 50.0,
          py::arg("comments") = py::tuple(),
          R"(Writes a Touchstone version 1.1 file (name it .sNp for N ports) of S, or
of the array's own Z or Y, referred to z0 ohm, at every frequency, and
returns what it wrote (not normalised) as N x N or (F, N, N).)")
      .def(
          "block",
          [](const PyArray& a, int r0, int r1, int c0, int c1, std::size_t frequency, int threads) {
            // Neither fills nor reads the cached matrix, and uses its own threads argument, 1 by
            // default, instead of the array's count.
            std::vector<complex64> b;
            {
              py::gil_scoped_release free;
              b = a.array->block(frequency, r0, r1, c0, c1, threads);
            }
            // The ranges are half-open: rows 2 to 5 and columns 0 to 4 give a 3 x 4 array. The
            // block must therefore hold (r1 - r0) * (c1 - c0) entries, row by row.
            return owned(std::move(b), {r1 - r0, c1 - c0});
          },
          py::arg("r0"), py::arg("r1"), py::arg("c0"), py::arg("c1"), py::kw_only(),
          py::arg("frequency") = 0, py::arg("threads") = 1,
          "Rows r0:r1 and columns c0:c1 of the matrix, the same bits, without forming the rest "
          "(not for polarized patches, whose entries each depend on the whole array).");
}

// An array sent to another process (a Dask worker) and shown.
void add_array_pickle(py::class_<PyArray, std::shared_ptr<PyArray>>& array) {
  array
      .def(py::pickle(
          [](const PyArray& a) {
            // The state is five items: element, grid or None, positions, orientations and threads.
            // The matrix is left out, so a copy in another process computes its own when asked.
            py::object grid = py::none();
            if (a.grid) {
              const mc::Grid& g = *a.grid;
              // The six values are read back by index below, so their order has to stay the same
              // on both sides.
              grid = py::make_tuple(g.nx, g.ny, g.dx_m, g.dy_m, g.row_offset_m, g.height_m);
            }
            std::vector<double> p;
            // The positions travel as one flat list of numbers, three to an element; for a grid
            // the list is empty.
            for (const mc::Position& q : a.positions) p.insert(p.end(), {q.x_m, q.y_m, q.z_m});
            return py::make_tuple(a.element, grid, p, a.orientations, a.threads);
          },
          [](const py::tuple& t) {
            std::optional<mc::Grid> grid;
            if (!t[1].is_none()) {
              const auto g = t[1].cast<py::tuple>();
              grid = mc::Grid{g[0].cast<int>(),    g[1].cast<int>(),    g[2].cast<double>(),
                              g[3].cast<double>(), g[4].cast<double>(), g[5].cast<double>()};
            }
            const auto flat = t[2].cast<std::vector<double>>();
            std::vector<mc::Position> p;
            // Steps through whole triples: six numbers give i = 0 and i = 3, and an empty list
            // gives no pass at all. Writing i + 2 < size() avoids subtracting from an unsigned
            // zero.
            for (std::size_t i = 0; i + 2 < flat.size(); i += 3)
              p.push_back({flat[i], flat[i + 1], flat[i + 2]});
            // Going through build checks the thread count again and constructs the mc::Array anew
            // from the layout.
            return build(t[0].cast<std::shared_ptr<PyElement>>(), grid, std::move(p),
                         t[3].cast<std::vector<double>>(), t[4].cast<int>());
          }))
      .def("__repr__", [](const PyArray& a) {
        return "<Array of " + std::to_string(a.array->size()) + " " +
               mc::element_kind(a.element->e) + " elements: " + a.array->layout_text() + ">";
      });
}

// Touchstone files of any network data.
void add_write_touchstone(py::module_& m) {
  m.def(
      "write_touchstone",
      [](const std::string& path, const py::object& frequencies_ghz, const py::object& data,
         const std::string& parameter, double z0, const py::object& comments) {
        // A single number counts as one frequency, which goes with data given as one (N, N)
        // matrix.
        const std::vector<double> f = frequency_list(frequencies_ghz);
        auto d = py::array_t<complex128, py::array::c_style | py::array::forcecast>::ensure(data);
        if (!d || (d.ndim() != 2 && d.ndim() != 3)) {
          throw py::value_error("data must be an (N, N) or (F, N, N) array");
        }
        // Two-dimensional data is treated as a stack of one.
        const py::ssize_t F = d.ndim() == 3 ? d.shape(0) : 1;
        const py::ssize_t n = d.shape(d.ndim() - 1);
        // The last two axes must agree and the stack must be as deep as the frequency list: data
        // of shape (3, 4, 4) needs exactly 3 frequencies.
        if (d.shape(d.ndim() - 2) != n || F != static_cast<py::ssize_t>(f.size())) {
          throw py::value_error("data must hold one N x N matrix for each frequency");
        }
        std::vector<std::vector<complex128>> per(static_cast<std::size_t>(F));
        // Copies one matrix per pass out of the contiguous data: with n = 2, pass k = 1 takes
        // entries 4 to 7.
        for (py::ssize_t k = 0; k < F; ++k)
          per[k].assign(d.data() + k * n * n, d.data() + (k + 1) * n * n);
        const char p = parameter_of(parameter);
        const std::vector<std::string> c = comments_of(comments);
        // Everything taken from Python is in C++ containers by now, so the file can be written
        // without the GIL. The lock returns when the function ends, before the local numpy array
        // is destroyed.
        py::gil_scoped_release free;
        mc::write_touchstone(path, p, z0, f, per, c);
      },
      py::arg("path"), py::arg("frequencies_ghz"), py::arg("data"), py::kw_only(),
      py::arg("parameter") = "S", py::arg("z0") = 50.0, py::arg("comments") = py::tuple(),
      R"(Any network data as a Touchstone version 1.1 file: data is (N, N) at one
frequency or (F, N, N), entry [m, n] the parameter N(m+1)(n+1), in ohm or S
for 'Z' or 'Y' (written normalised to z0).)");
}

}  // namespace

void add_array(py::module_& m);

// Registers the whole array part of the module. The element class comes first, so that its name is
// known when the signatures of Array's methods, which take and return elements, are generated.
void add_array(py::module_& m) {
  add_element_class(m);
  add_element_factories(m);
  // The class object is made here and handed to each helper, which adds its own group of methods
  // to it.
  py::class_<PyArray, std::shared_ptr<PyArray>> array(m, "Array", R"(An array of identical elements.

    Array(element, positions_m, orientations_deg=None, threads=0)
    Array.grid(element, nx=, ny=, dx_m=, dy_m=, row_offset_m=0, height_m=0)

positions_m is an (N, 2) array of x, y or an (N, 3) array of x, y, z in
metres (z: the height of each dipole over ground). Element m is row m.
The matrix is Z (ohm, dipoles) or Y (S, patches): entry (m, n) is
element.mutual at the offset r_m - r_n, the diagonal the self terms.
It is computed on first use, without the GIL, on `threads` threads.)");
  add_array_layout(array);
  add_array_results(array);
  add_array_pickle(array);
  mc_python::add_array_scan(m, array);
  add_write_touchstone(m);

  // The fill on a Dask cluster, in Python.
  static const char* const DASK =
#include "array_dask.inc"
      ;
  // Runs the Python source with the module's own dict as its globals, so what it defines becomes
  // part of the module and it can use the names registered above. It has to stay last for that
  // reason.
  py::exec(DASK, m.attr("__dict__"));
}
