// The instruction sets of the field kernel as test parameters: one test
// instance per set, named after it, that reports a skip with the reason on
// a CPU that lacks the set. Tests that include this link the field library.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "field/kernel.h"

namespace field {
// A set in a test's description by its name.
inline void PrintTo(Isa isa, std::ostream* os) { *os << isa_name(isa); }
}  // namespace field

namespace testsupport {

// Every set but the scalar template, which the others are held to.
inline constexpr field::Isa VECTOR_ISAS[] = {field::Isa::BASELINE, field::Isa::AVX2,
                                             field::Isa::AVX512};

// The instance name of a set: "scalar", "baseline", "avx2", "avx512".
inline std::string isa_param_name(const testing::TestParamInfo<field::Isa>& info) {
  return field::isa_name(info.param);
}

// Skips the running test, saying why, when the CPU lacks the set.
#define MC_SKIP_WITHOUT_ISA(isa)                            \
  if (!field::isa_available(isa))                           \
  GTEST_SKIP() << "this CPU lacks " << field::isa_name(isa) \
               << "; the other sets are tested, this one is not"

// A test of the set GetParam() on the fixture Fixture: skipped where the
// CPU lacks the set; the kernel goes back afterwards to the set it used
// before (default_isa()).
template <class Fixture = testing::Test>
class IsaTest : public Fixture, public testing::WithParamInterface<field::Isa> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    MC_SKIP_WITHOUT_ISA(this->GetParam());
  }
  void TearDown() override {
    field::use_kernel_isa(before_);
    Fixture::TearDown();
  }
  field::Isa default_isa() const { return before_; }

 private:
  const field::Isa before_ = field::kernel_isa();
};

}  // namespace testsupport
