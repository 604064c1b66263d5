// What a pair call and an array hold (private to the API): the element of
// the array library at one frequency, and the layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/array.h"
#include "array/element.h"
#include "array/layout.h"
#include "field/vector.h"

namespace mc {

struct Pair::State {
  array::Element e;
  double f_ghz = 0.0;
  // Dipoles over ground: what the heights are checked against.
  float L = 0.0f;
  field::RVec uA{}, uB{};
  explicit State(array::Element el) : e(std::move(el)) {}
};

struct Array::State {
  Element element;
  std::vector<double> frequencies;
  std::vector<std::shared_ptr<const Pair::State>> pairs;  // one per frequency
  std::vector<Position> positions;
  array::Layout layout;
  std::string layout_text;
};

// The state of an array, for the API's own sources.
struct ArrayState {
  using State = Array::State;
  static const State& of(const Array& a) { return *a.state_; }
};

}  // namespace mc
