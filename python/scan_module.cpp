// The scan of an array in the Python module: Array.scan, what each element
// sees as the beam is steered, as numpy arrays shaped (directions,
// elements), with ValueError carrying the library's message.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/scan.h"
#include "array_types.h"

namespace py = pybind11;

namespace {

using mc_python::complex128;
using mc_python::complex64;
using mc_python::owned;
using mc_python::PyArray;
using mc_python::reference_of;

using Angles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// What Python gets of a scan: numpy arrays made once.
struct PyScan {
  std::string drive, kind;
  double frequency_ghz = 0.0;
  // A default py::object holds no reference at all, not even None, so result_of has to fill each
  // of these before a PyScan reaches Python.
  py::object theta_deg, phi_deg, weights, reference, gamma, active, abs_gamma, gamma_db, vswr,
      efficiency;
};

// theta_deg and phi_deg broadcast against each other, in C order: a
// number and a sequence sweep one angle; theta_deg[None, :] with
// phi_deg[:, None] is every theta at every phi, theta the faster.
std::vector<mc::Direction> directions_of(const py::object& theta, const py::object& phi) {
  const py::module_ np = py::module_::import("numpy");
  py::tuple both;
  try {
    // asarray turns numbers and sequences into float64 arrays, and broadcast_arrays gives both the
    // common shape. A value that is not numeric and shapes that do not fit both raise here, and
    // both become the ValueError below.
    both = np.attr("broadcast_arrays")(np.attr("asarray")(theta, "float64"),
                                       np.attr("asarray")(phi, "float64"));
  } catch (const py::error_already_set& e) {
    throw py::value_error(
        "theta_deg and phi_deg must be numbers or arrays of angles in degrees that broadcast "
        "together (" +
        py::str(e.value()).cast<std::string>() + ")");
  }
  // Broadcast arrays are views that may repeat elements through their strides, so walking their
  // raw data would read the wrong values. Angles::ensure gives contiguous C-order arrays, which
  // makes plain indexing valid.
  const Angles t = Angles::ensure(both[0]), p = Angles::ensure(both[1]);
  std::vector<mc::Direction> d(static_cast<std::size_t>(t.size()));
  // The common shape is flattened. Theta [[0, 10, 20]] with phi [[0], [90]] broadcasts to 2 by 3
  // and gives six directions: (0, 0), (10, 0), (20, 0), (0, 90), (10, 90), (20, 90).
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = {t.data()[i], p.data()[i]};
  return d;
}

// The taper by name, its numbers refused with any other name; or one
// weight for each element.
void taper_of(const py::object& taper, const std::optional<double>& pedestal_db,
              const std::optional<int>& nbar, const std::optional<double>& sidelobe_db,
              mc::ScanRequest& r) {
  // Stays empty when weights are given, which the check of the taper's numbers below relies on.
  std::string name;
  if (py::isinstance<py::str>(taper)) {
    name = taper.cast<std::string>();
    // 'uniform' sets nothing, so the kind the request starts with stands for it.
    if (name == "cosine") r.taper.kind = mc::Taper::Kind::COSINE;
    if (name == "taylor") r.taper.kind = mc::Taper::Kind::TAYLOR;
    if (name != "uniform" && name != "cosine" && name != "taylor") {
      throw py::value_error(
          "taper must be 'uniform', 'cosine', 'taylor' or one weight for each "
          "element (got '" +
          name + "')");
    }
  } else {
    // ensure returns an empty handle instead of raising when the conversion fails, so it must be
    // tested before ndim is read. A single number has zero dimensions and is refused too.
    const Angles w = Angles::ensure(taper);
    if (!w || w.ndim() != 1) {
      throw py::value_error("taper must be a name or a one-dimensional array of weights");
    }
    // The weights are copied into the request, which the scan later reads without the GIL.
    r.weights.assign(w.data(), w.data() + w.size());
  }
  // For example, nbar with taper 'cosine' raises "nbar is given with taper 'cosine'; it belongs to
  // taper 'taylor'". With an array of weights all three numbers are refused, since the empty name
  // matches neither taper.
  auto only = [&](bool given, const char* key, const char* with) {
    if (given && name != with) {
      throw py::value_error(std::string(key) + " is given with taper '" +
                            (name.empty() ? "weights" : name) + "'; it belongs to taper '" + with +
                            "'");
    }
  };
  only(pedestal_db.has_value(), "pedestal_db", "cosine");
  only(nbar.has_value(), "nbar", "taylor");
  only(sidelobe_db.has_value(), "sidelobe_db", "taylor");
  // A number that was not given leaves the request's own default in place.
  if (pedestal_db) r.taper.pedestal_db = *pedestal_db;
  if (nbar) r.taper.nbar = *nbar;
  if (sidelobe_db) r.taper.sidelobe_db = *sidelobe_db;
}

// 'generators' and 'auto' assign nothing and so mean the defaults of the request. The names are
// compared exactly, including case.
void drive_of(const std::string& drive, const std::string& product, mc::ScanRequest& r) {
  if (drive == "imposed") {
    r.drive = mc::Drive::IMPOSED;
  } else if (drive != "generators") {
    throw py::value_error("drive must be 'generators' or 'imposed' (got '" + drive + "')");
  }
  if (product == "matrix") {
    r.product = mc::ScanProduct::MATRIX;
  } else if (product == "direct") {
    r.product = mc::ScanProduct::DIRECT;
  } else if (product == "fft") {
    r.product = mc::ScanProduct::FFT;
  } else if (product != "auto") {
    throw py::value_error("product must be 'auto', 'matrix', 'direct' or 'fft' (got '" + product +
                          "')");
  }
}

// Takes the scan's result apart: derived values are computed first, then the vectors are moved
// into numpy arrays. It creates Python objects, so the GIL must be held.
PyScan result_of(mc::ScanResult&& s) {
  const auto D = static_cast<py::ssize_t>(s.directions), N = static_cast<py::ssize_t>(s.elements);
  PyScan out;
  out.drive = s.drive == mc::Drive::IMPOSED ? "imposed" : "generators";
  out.kind = s.impedance ? "Z" : "Y";
  out.frequency_ghz = s.frequency_ghz;
  std::vector<double> theta, phi, abs_gamma, db, vswr;
  for (const mc::Direction& d : s.direction) {
    theta.push_back(d.theta_deg);
    phi.push_back(d.phi_deg);
  }
  // Directions are the outer loop and elements the inner one, which is the C order of an array
  // shaped (D, N). With 2 directions of 3 elements, direction 1 and element 2 land at index 1 * 3
  // + 2 = 5. The loop reads s.gamma, so it must run before that vector is moved below.
  for (int d = 0; d < s.directions; ++d) {
    for (int m = 0; m < s.elements; ++m) {
      abs_gamma.push_back(std::abs(s.gamma[s.at(d, m)]));
      db.push_back(s.gamma_db(d, m));
      vswr.push_back(s.vswr(d, m));
    }
  }
  // Each vector's storage passes to its numpy array, so nothing after a move may read that vector
  // again. The shapes must match the vector lengths, because numpy is only given a pointer.
  out.theta_deg = owned(std::move(theta), {D});
  out.phi_deg = owned(std::move(phi), {D});
  out.weights = owned(std::move(s.weights), {N});
  out.reference = owned(std::move(s.reference), {N});
  out.gamma = owned(std::move(s.gamma), {D, N});
  out.active = owned(std::move(s.active), {D, N});
  out.abs_gamma = owned(std::move(abs_gamma), {D, N});
  out.gamma_db = owned(std::move(db), {D, N});
  out.vswr = owned(std::move(vswr), {D, N});
  out.efficiency = owned(std::move(s.efficiency), {D});
  return out;
}

// Reads every Python argument into a plain mc::ScanRequest while the GIL is held, runs the scan
// without it, and builds the arrays once it is held again. A bad argument raises before any
// computation starts.
PyScan scan_of(const PyArray& a, const py::object& theta_deg, const py::object& phi_deg,
               const py::object& taper, const std::optional<double>& pedestal_db,
               const std::optional<int>& nbar, const std::optional<double>& sidelobe_db,
               const std::string& drive, const py::object& z0, std::size_t frequency,
               const std::string& product) {
  mc::ScanRequest r;
  r.directions = directions_of(theta_deg, phi_deg);
  taper_of(taper, pedestal_db, nbar, sidelobe_db, r);
  drive_of(drive, product, r);
  r.reference = reference_of(z0);
  r.frequency = frequency;
  // The matrix the array already holds, where it holds the frequency's;
  // else the scan forms what it needs.
  std::span<const complex64> matrix;
  // The range test keeps the pointer offset below inside the stored matrices. A frequency out of
  // range leaves the span empty and goes on to mc::scan in the request.
  if (!a.matrix.is_none() && frequency < a.frequencies()) {
    const auto m = py::reinterpret_borrow<py::array>(a.matrix);
    // Both factors are widened before multiplying, since the product can exceed an int: 50000
    // elements give 2,500,000,000 entries.
    const auto NN =
        static_cast<std::size_t>(a.array->size()) * static_cast<std::size_t>(a.array->size());
    // The matrices lie one after the other, so with 4 elements frequency 2 starts at entry 2 * 16
    // = 32. The span owns nothing; the array stays alive through a.matrix after `m` goes out of
    // scope.
    matrix = {static_cast<const complex64*>(m.data()) + frequency * NN, NN};
  }
  mc::ScanResult s;
  {
    // The inner block ends the release before result_of creates Python objects. If mc::scan
    // throws, leaving the block also takes the GIL back before pybind11 translates the exception.
    py::gil_scoped_release free;
    s = mc::scan(*a.array, r, matrix, a.threads);
  }
  return result_of(std::move(s));
}

}  // namespace

namespace mc_python {

// Registers the result class, which Python cannot construct itself, and then adds `scan` as a
// method to the array class that the caller has already created.
void add_array_scan(py::module_& m, py::class_<PyArray, std::shared_ptr<PyArray>>& array) {
  py::class_<PyScan>(m, "ScanResult",
                     R"(What each element of an array sees in each direction of a scan.

Arrays shaped (directions, elements), element m in column m: gamma
(complex, b_m / a_m), abs_gamma, gamma_db (20 log10 |gamma|), vswr (the
active VSWR, inf from |gamma| = 1 on), active (the active impedance Z_m in
ohm of dipoles, or the active admittance Y_m in S of patches; see kind).
Per direction: theta_deg, phi_deg, efficiency (the array's mismatch
efficiency 1 - sum |b|^2 / sum |a|^2). Per element: weights (the taper),
reference (R_m in ohm, the reference of port m).)")
      .def_readonly("drive", &PyScan::drive, "'generators' or 'imposed'.")
      .def_readonly("kind", &PyScan::kind, "'Z': active holds Z_m (ohm); 'Y': Y_m (S).")
      .def_readonly("frequency_ghz", &PyScan::frequency_ghz)
      .def_readonly("theta_deg", &PyScan::theta_deg)
      .def_readonly("phi_deg", &PyScan::phi_deg)
      .def_readonly("weights", &PyScan::weights)
      .def_readonly("reference", &PyScan::reference)
      .def_readonly("gamma", &PyScan::gamma)
      .def_readonly("active", &PyScan::active)
      .def_readonly("abs_gamma", &PyScan::abs_gamma)
      .def_readonly("gamma_db", &PyScan::gamma_db)
      .def_readonly("vswr", &PyScan::vswr)
      .def_readonly("efficiency", &PyScan::efficiency)
      .def("__repr__", [](const PyScan& s) {
        // The counts come from the shape of gamma, whose rows are directions and whose columns are
        // elements.
        const auto g = py::reinterpret_borrow<py::array>(s.gamma);
        return "<ScanResult: " + std::to_string(g.shape(0)) + " directions of " +
               std::to_string(g.shape(1)) + " elements, " + s.drive + ">";
      });
  // The array itself is the first parameter of scan_of and has no py::arg. Theta and phi may be
  // positional; the rest are keywords. The None defaults become empty optionals, which lets
  // taper_of tell a number that was given from one left out.
  array.def("scan", &scan_of, py::arg("theta_deg"), py::arg("phi_deg") = 0.0, py::kw_only(),
            py::arg("taper") = "uniform", py::arg("pedestal_db") = py::none(),
            py::arg("nbar") = py::none(), py::arg("sidelobe_db") = py::none(),
            py::arg("drive") = "generators", py::arg("z0") = "conjugate", py::arg("frequency") = 0,
            py::arg("product") = "auto",
            R"(The scan: what each element sees as the beam is steered to each direction.

theta_deg (from the array's normal, -90 to 90) and phi_deg (from the x
axis of the positions) broadcast together: a sequence of theta at one phi
is a sweep in that plane; theta[None, :] with phi[:, None] is every theta
at every phi, theta the faster, as mcarray's scan CSV orders them.
Element n gets w_n exp(-j k (u x_n + v y_n)), u = sin(theta) cos(phi),
v = sin(theta) sin(phi), time dependence exp(+j w t).

taper: 'uniform'; 'cosine' on a pedestal (pedestal_db, default -10, at
most 0); 'taylor' (nbar, default 4; sidelobe_db, default -30): on a grid,
the product of an x and a y taper; or one weight for each element.
drive: 'generators' of internal impedance R_m sending the waves a_n = the
excitation, gamma_m = sum_n S_mn a_n / a_m; or 'imposed' currents
(dipoles) or voltages (patches), Z_m = sum_n Z_mn I_n / I_m (Y_m the
dual), gamma_m = (Z_m - conj(R_m)) / (Z_m + R_m).
z0: 'conjugate' (each port referred to the conjugate of its element's self
impedance: power waves, an element alone matched) or a resistance in ohm.
frequency: the number of the element's frequency. product: how the
imposed drive forms sum_n Z_mn I_n: 'auto', 'matrix', 'direct' or 'fft'
(the last two on grids, without the N x N matrix).

Returns a ScanResult. ValueError for a request out of range.)");
}

}  // namespace mc_python
