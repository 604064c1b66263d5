// The Python module mutual_coupling: the API of api/coupling.h with numpy
// arrays, keyword arguments named with their units, and ValueError for a
// value the programs' dialogues would refuse.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <complex>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/coupling.h"

namespace py = pybind11;

namespace {

using Separations = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The separations as a plain vector, read while the GIL is held.
std::vector<double> separations(const Separations& a) {
  // The forcecast flag lets lists and integers arrive here as double arrays, and a bare number as
  // an array of zero dimensions. That number is refused along with a matrix, so a matrix is never
  // silently flattened into one line of separations.
  if (a.ndim() != 1) {
    throw py::value_error("separations_m must be a one-dimensional array of separations (got " +
                          std::to_string(a.ndim()) + " dimensions)");
  }
  // The c_style flag makes the data contiguous, so the pointer range covers exactly the array's
  // elements. The copy means the sweep, which runs without the GIL, reads no numpy buffer that
  // Python code could change or free meanwhile.
  return std::vector<double>(a.data(), a.data() + a.size());
}

// Runs `compute` (given a cancel check) without the GIL. The interpreter
// cannot see Ctrl-C while the GIL is released, so between batches of
// separations, at most every CHECK_PERIOD, the check takes the GIL and asks
// for the signals. A KeyboardInterrupt (or what else a Python handler
// raises) stops the sweep once the separations in progress are done, and is
// raised here.
constexpr auto CHECK_PERIOD = std::chrono::milliseconds(20);

// Where a thread that the interpreter's end has stopped waits: it never
// holds the GIL again.
[[noreturn]] void park() {
  // The loop is needed because sleep_for returns after its hour. Since this function never
  // returns, the frames of its caller are never unwound and the Python objects they hold are never
  // released without the GIL.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The caller must hold the GIL on entry and has it again on return or on an exception. `compute`
// must not touch Python objects, and it receives a check that returns true when the sweep should
// stop. The result comes back by value, so `compute` may capture the caller's locals by reference.
template <class Compute>
auto without_gil(Compute compute) {
  // Records that the check itself saw a Python error, which is how the handler at the end tells a
  // cancellation with the interpreter's error set from one without it.
  bool raised = false;
  // The first look at the signals comes one period after the start, so a sweep shorter than 20 ms
  // never takes the GIL for it.
  auto next = std::chrono::steady_clock::now() + CHECK_PERIOD;
  // The check shares this variable and the two above by reference and without a lock, and restores
  // the state of the thread that entered here. It therefore has to be called on that same thread,
  // and only between the release and the final restore.
  PyThreadState* state = nullptr;
  // The GIL is taken back with this thread's own state, which is what
  // Python expects of a daemon thread while the interpreter finishes.
  const mc::Cancel signals = [&] {
    // With a start at 0 ms, calls at 5 ms and 15 ms return false after reading the clock alone. A
    // call at 23 ms asks for the signals and moves the next look to 43 ms.
    const auto now = std::chrono::steady_clock::now();
    if (now < next) return false;
    next = now + CHECK_PERIOD;
    PyEval_RestoreThread(state);
    // PyErr_CheckSignals runs the pending Python handlers and returns nonzero with the error
    // indicator set if one raised. In a thread other than the interpreter's main one it does
    // nothing and returns 0.
    raised = PyErr_CheckSignals() != 0;
    // The error indicator belongs to the thread state, so it survives this release and is still
    // set when the state is restored after the sweep.
    state = PyEval_SaveThread();
    return raised;
  };
  // Released and taken back here rather than by a guard object. A thread
  // that asks for the GIL while the interpreter finishes (a daemon thread in
  // a sweep) is ended by Python with an unwinding that must not reach the
  // binding's frames, whose objects would be let go without the GIL: the
  // sweep stops (the scheduler lets the unwinding pass once no other thread
  // runs its items), and the thread then waits here for the process to end.
  state = PyEval_SaveThread();
  // The optional lets the result be made inside the try block and outlive it, without asking the
  // sweep type for a default constructor. The decltype only names the type; it does not run
  // `compute`.
  std::optional<decltype(compute(signals))> result;
  std::exception_ptr failure;
  // What cannot be kept as an exception_ptr is that unwinding.
  try {
    result.emplace(compute(signals));
  } catch (...) {
    // The exception is kept rather than handled, because the GIL is not held here and turning it
    // into a Python error needs the GIL.
    failure = std::current_exception();
    if (!failure) park();
  }
  // Taking the GIL back can itself start the unwinding that ends the thread when the interpreter
  // is finishing. It is caught here for the same reason as above, before it can reach frames that
  // own Python objects.
  try {
    PyEval_RestoreThread(state);
  } catch (...) {
    park();
  }
  if (failure) {
    try {
      // Rethrown only now that the GIL is held. Anything other than mc::Cancelled passes this
      // handler untouched and reaches pybind11, which translates standard exceptions, for example
      // std::invalid_argument into ValueError.
      std::rethrow_exception(failure);
    } catch (const mc::Cancelled&) {
      // The interpreter's error is set.
      if (raised) throw py::error_already_set();
      // A cancellation that did not come from a Python error has no indicator to fetch, so it goes
      // on as the C++ exception.
      throw;
    }
  }
  // The optional is filled at this point: either emplace succeeded, or a failure was stored and
  // has been thrown above.
  return std::move(*result);
}

// Copies a result vector into a new one-dimensional numpy array, keeping the element type. It
// allocates a Python object, so it must run with the GIL held; an empty vector gives an array of
// length 0.
template <class T>
py::array_t<T> array(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// Builds one Python string per row in the order of the sweep, so index i of the list belongs to
// index i of the arrays. Needs the GIL.
py::list notes(const std::vector<mc::Note>& v) {
  py::list l;
  for (mc::Note n : v) l.append(py::str(mc::note_text(n)));
  return l;
}

// What Python gets of a sweep: numpy arrays made once.
struct VeeResult {
  // The two self impedances are single numbers for the whole sweep. The array and list members
  // below hold Python references, so a VeeResult must be built and destroyed with the GIL held.
  std::complex<float> z11, z22;
  py::array_t<double> separations_m;
  py::array_t<float> coupling_db;
  py::array_t<std::complex<float>> z21, z21_r11, zin;
  py::list notes;
};

// Holds Python references as VeeResult does, with the same need for the GIL. Here `g` is the one
// number that belongs to the whole sweep.
struct PatchResult {
  float g = 0.0f;
  py::array_t<double> separations_m;
  py::array_t<float> coupling_db;
  py::array_t<std::complex<float>> y21, y21_y11;
  py::list notes;
};

// Gathers the keyword values into one mc::VeePair, runs the sweep without the GIL and turns its
// vectors into numpy arrays afterwards. Values are passed on unchecked apart from the shape of
// separations_m; errors from mc::vee come out through without_gil.
VeeResult vee(double length_m, double diameter_m, double frequency_ghz, int self_points,
              int mutual_points, const Separations& separations_m, double angle_deg,
              double tilt_deg, bool ground, std::pair<double, double> heights_m, int threads) {
  mc::VeePair pair;
  pair.length_m = length_m;
  pair.diameter_m = diameter_m;
  pair.tilt_deg = tilt_deg;
  pair.frequency_ghz = frequency_ghz;
  pair.self_points = self_points;
  pair.mutual_points = mutual_points;
  pair.ground = ground;
  // The first height belongs to dipole 1 and the second to dipole 2. Both are passed on even when
  // `ground` is false.
  pair.height1_m = heights_m.first;
  pair.height2_m = heights_m.second;
  // This reads a numpy array, so it has to come before the GIL is released in the next statement.
  const std::vector<double> d = separations(separations_m);
  const mc::VeeSweep s = without_gil(
      [&](const mc::Cancel& cancel) { return mc::vee(pair, angle_deg, d, threads, cancel); });
  // The values fill VeeResult by position, so their order must follow its members. z21, z21_r11
  // and zin share one type, and swapping them would still compile.
  return {s.z11,
          s.z22,
          array(s.separations_m),
          array(s.coupling_db),
          array(s.z21),
          array(s.z21_r11),
          array(s.zin),
          notes(s.notes)};
}

// Filled by position like the result of vee. y21 and y21_y11 have the same type, so only their
// order here keeps them apart.
PatchResult patch_result(const mc::PatchSweep& s) {
  return {s.g,          array(s.separations_m), array(s.coupling_db),
          array(s.y21), array(s.y21_y11),       notes(s.notes)};
}

// The common path of rect, square and disc. `sweep` already carries the dimensions, frequency and
// thread count of its shape, and receives what the shapes share: the line, the separations and the
// cancel check.
template <class Sweep>
PatchResult patch(const Separations& separations_m, double angle_deg, double polarization,
                  int points, Sweep sweep) {
  // Positional again: angle and polarization are both doubles, so the compiler would not notice
  // them exchanged.
  const mc::PatchLine line{angle_deg, polarization, points};
  const std::vector<double> d = separations(separations_m);
  return patch_result(
      without_gil([&](const mc::Cancel& cancel) { return sweep(line, d, cancel); }));
}

constexpr const char* MODULE_DOC = R"(Mutual coupling of two identical antenna elements.

The models of the programs mcvee, mcrect, mcsqr and mccirc, as functions
that sweep the distance between the centres of two identical elements along
a radial line and return numpy arrays, one value per separation:

    vee(...)      two Vee dipoles, in free space or over a ground plane
    rect(...)     two rectangular microstrip patches
    square(...)   two square microstrip patches
    disc(...)     two circular microstrip patches

and the self-conductance of one patch: rect_self_conductance(...),
square_self_conductance(...), disc_self_conductance(...).

Units are in the argument names: metres (_m), GHz (_ghz), degrees (_deg).
Every argument is a keyword. The models compute in single precision in
their own units (centimetres for the patches, metres for the dipoles): each
length is first rounded to the nearest single-precision value in that unit,
so the numbers are those a program lists for the same values in that unit,
bit for bit. Results are float32 and complex64.

A separation without a result (the elements touch or overlap, or single
precision cannot reach it) has NaN values and a note, the text of the
program's listing row; the notes of the other rows are empty.

A value the programs' dialogues refuse raises ValueError with the
dialogue's words. Each sweep runs on `threads` threads (0: every CPU the
process may use) without the GIL; the numbers do not depend on the count.
Ctrl-C stops a sweep within a fraction of a second (once the separations
in progress are done) and raises KeyboardInterrupt.

Example:

    import numpy as np
    import mutual_coupling as mc
    r = mc.rect(length_m=0.0306, width_m=0.04, frequency_ghz=4.8,
                points=41, separations_m=np.linspace(0.05, 0.2, 16))
    print(r.coupling_db)
)";

// What a sweep returns: a value per separation.
void add_sweeps(py::module_& m) {
  // No constructor is bound, so Python code gets a VeeSweep only from a call that returns one. The
  // attributes cannot be rebound, and each access to an array attribute gives the same numpy array
  // rather than a new copy.
  py::class_<VeeResult>(m, "VeeSweep",
                        "One radial line of a Vee pair: a value per separation (NaN where the "
                        "row has a note).")
      .def_readonly("z11", &VeeResult::z11, "Self impedance of dipole 1 (ohm).")
      .def_readonly("z22", &VeeResult::z22, "Self impedance of dipole 2 (ohm).")
      .def_readonly("separations_m", &VeeResult::separations_m, "Centre distances (m), as given.")
      .def_readonly("coupling_db", &VeeResult::coupling_db,
                    "Coupling (dB): dipole 1 driven through conj(z11), dipole 2 terminated in "
                    "conj(z22).")
      .def_readonly("z21", &VeeResult::z21, "Mutual impedance Z21 (ohm).")
      .def_readonly("z21_r11", &VeeResult::z21_r11,
                    "Z21 / Re z11, each part divided by the self resistance.")
      .def_readonly("zin", &VeeResult::zin,
                    "Input impedance of dipole 1 with dipole 2 terminated in conj(z22) (ohm).")
      .def_readonly("notes", &VeeResult::notes, "Why a row has no result ('' where it has one).")
      .def("__repr__", [](const VeeResult& r) {
        return "<VeeSweep of " + std::to_string(r.coupling_db.size()) + " separations>";
      });

  py::class_<PatchResult>(m, "PatchSweep",
                          "One radial line of a patch pair: a value per separation (NaN where "
                          "the row has a note).")
      .def_readonly("g", &PatchResult::g, "Self-conductance G = Y11 of one patch (S).")
      .def_readonly("separations_m", &PatchResult::separations_m, "Centre distances (m), as given.")
      .def_readonly("coupling_db", &PatchResult::coupling_db,
                    "Coupling (dB) from a generator G into a load G.")
      .def_readonly("y21", &PatchResult::y21, "Mutual admittance Y21 (S).")
      .def_readonly("y21_y11", &PatchResult::y21_y11, "Normalised mutual admittance Y21 / Y11.")
      .def_readonly("notes", &PatchResult::notes, "Why a row has no result ('' where it has one).")
      .def("__repr__", [](const PatchResult& r) {
        return "<PatchSweep of " + std::to_string(r.coupling_db.size()) + " separations>";
      });
}

// kw_only comes first, so a positional call raises TypeError. The names are matched to the
// parameters of the C++ function by position, so this list must keep the order of vee's
// parameters. The heights arrive as any two-item sequence that pybind11 converts to a pair.
void add_vee(py::module_& m) {
  m.def("vee", &vee, py::kw_only(), py::arg("length_m"), py::arg("diameter_m"),
        py::arg("frequency_ghz"), py::arg("self_points"), py::arg("mutual_points"),
        py::arg("separations_m"), py::arg("angle_deg") = 0.0, py::arg("tilt_deg") = 0.0,
        py::arg("ground") = false, py::arg("heights_m") = std::pair<double, double>(0.0, 0.0),
        py::arg("threads") = 0,
        R"(Coupling of two identical Vee dipoles along a radial line.

length_m        resonant length of each dipole (m)
diameter_m      wire diameter (m)
frequency_ghz   frequency (GHz)
self_points     points per arm in the self integrals; the self reactance
                needs about 2 length / radius of them
mutual_points   points per arm in the mutual integral
separations_m   centre distances (m), a 1-D array
angle_deg       the radial line, degrees from the x axis (the dipoles lie
                along x)
tilt_deg        the arms go down from the feed by this angle (less than 90)
ground          over a ground plane in z = 0
heights_m       (dipole 1, dipole 2) centre heights over ground (m); every
                point of both dipoles must be above the plane
threads         sweep threads, 0 for every CPU

Returns a VeeSweep: z11, z22, and per separation coupling_db, z21,
z21_r11, zin and notes.)");
}

void add_rect(py::module_& m) {
  m.def(
      "rect",
      [](double length_m, double width_m, double frequency_ghz, int points,
         const Separations& separations_m, double angle_deg, double polarization, int threads) {
        // The inner lambda captures the dimensions and the thread count by reference. They stay
        // alive because patch returns only when the sweep has ended.
        return patch(
            separations_m, angle_deg, polarization, points,
            [&](const mc::PatchLine& line, const std::vector<double>& d, const mc::Cancel& cancel) {
              return mc::rect(length_m, width_m, frequency_ghz, line, d, threads, cancel);
            });
      },
      py::kw_only(), py::arg("length_m"), py::arg("width_m"), py::arg("frequency_ghz"),
      py::arg("points"), py::arg("separations_m"), py::arg("angle_deg") = 0.0,
      py::arg("polarization") = 0.0, py::arg("threads") = 0,
      R"(Coupling of two identical rectangular patches along a radial line.

length_m        effective length, along x, the E plane (m)
width_m         non-resonant width, along y (m)
frequency_ghz   frequency (GHz)
points          points in each edge integral, 2 to 101
separations_m   centre distances (m), a 1-D array
angle_deg       the radial line, degrees from the x axis
polarization    0 linear, -1 right-hand circular, +1 left-hand circular
threads         sweep threads, 0 for every CPU

Returns a PatchSweep: g, and per separation coupling_db, y21, y21_y11 and
notes.)");
}

void add_square(py::module_& m) {
  m.def(
      "square",
      [](double length_m, double frequency_ghz, int points, const Separations& separations_m,
         double angle_deg, double polarization, int threads) {
        // A square has one dimension, so only length_m and the frequency are bound here;
        // everything else takes the same path as rect.
        return patch(
            separations_m, angle_deg, polarization, points,
            [&](const mc::PatchLine& line, const std::vector<double>& d, const mc::Cancel& cancel) {
              return mc::square(length_m, frequency_ghz, line, d, threads, cancel);
            });
      },
      py::kw_only(), py::arg("length_m"), py::arg("frequency_ghz"), py::arg("points"),
      py::arg("separations_m"), py::arg("angle_deg") = 0.0, py::arg("polarization") = 0.0,
      py::arg("threads") = 0,
      R"(Coupling of two identical square patches along a radial line.

length_m        resonant length of the square (m)
frequency_ghz   frequency (GHz)
points          points in each edge integral, 2 to 101
separations_m   centre distances (m), a 1-D array
angle_deg       the radial line, degrees from the x axis (the E plane)
polarization    0 linear, -1 right-hand circular, +1 left-hand circular
threads         sweep threads, 0 for every CPU

Returns a PatchSweep.)");
}

void add_disc(py::module_& m) {
  m.def(
      "disc",
      [](double radius_m, double frequency_ghz, int points, const Separations& separations_m,
         double angle_deg, double polarization, int threads) {
        // The same path again, with the radius as the only dimension.
        return patch(
            separations_m, angle_deg, polarization, points,
            [&](const mc::PatchLine& line, const std::vector<double>& d, const mc::Cancel& cancel) {
              return mc::disc(radius_m, frequency_ghz, line, d, threads, cancel);
            });
      },
      py::kw_only(), py::arg("radius_m"), py::arg("frequency_ghz"), py::arg("points"),
      py::arg("separations_m"), py::arg("angle_deg") = 0.0, py::arg("polarization") = 0.0,
      py::arg("threads") = 0,
      R"(Coupling of two identical circular patches along a radial line.

radius_m        effective radius (m)
frequency_ghz   frequency (GHz)
points          points around the rim, 2 to 101
separations_m   centre distances (m), a 1-D array
angle_deg       the radial line, degrees from the x axis (the E plane)
polarization    0 linear, -1 right-hand circular, +1 left-hand circular
threads         sweep threads, 0 for every CPU

Returns a PatchSweep.)");
}

// These bind the library functions directly. The call guard releases the GIL only around the C++
// call, after the arguments have become doubles and before the result becomes a Python float. They
// do not go through without_gil, so a Ctrl-C is acted on after the call returns.
void add_self_conductances(py::module_& m) {
  m.def("rect_self_conductance", &mc::rect_self_conductance, py::kw_only(), py::arg("length_m"),
        py::arg("width_m"), py::arg("frequency_ghz"),
        "Self-conductance G (S) of a rectangular patch (effective length, width in m).",
        py::call_guard<py::gil_scoped_release>());
  m.def("square_self_conductance", &mc::square_self_conductance, py::kw_only(), py::arg("length_m"),
        py::arg("frequency_ghz"),
        "Self-conductance G (S) of a square patch (resonant length in m).",
        py::call_guard<py::gil_scoped_release>());
  m.def("disc_self_conductance", &mc::disc_self_conductance, py::kw_only(), py::arg("radius_m"),
        py::arg("frequency_ghz"),
        "Self-conductance G (S) of a circular patch (effective radius in m).",
        py::call_guard<py::gil_scoped_release>());
}

}  // namespace

// Arrays of identical elements (array_module.cpp).
void add_array(py::module_& m);

// The result classes are registered before the functions that return them, so that the signatures
// pybind11 writes into the docstrings show the Python names VeeSweep and PatchSweep instead of C++
// type names.
PYBIND11_MODULE(mutual_coupling, m) {
  m.doc() = MODULE_DOC;
  add_sweeps(m);
  add_vee(m);
  add_rect(m);
  add_square(m);
  add_disc(m);
  add_self_conductances(m);
  add_array(m);
}
