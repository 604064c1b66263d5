/*
 * Carries a dipole's current table through a direct-access file into the shared blocks. VDICUR
 * writes a header and one record per element, CURCOM reads them back, and loaded_table hands the
 * blocks on as one table. Writing leaves the loaded table as it was until CURCOM runs, so VDICMG
 * writes, loads and only then integrates.
 */
#include "mcvee/current_file.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/io.h"
#include "vee/impedance.h"

namespace mcvee {

CurrenP CURRENP;
CurrenJ CURRENJ;
CurrenM CURRENM;

CurrentTable loaded_table() { return table_of(CURRENP, CURRENJ, CURRENM); }

namespace {

// One record of the current file: 19 little-endian words.
struct CurrentRecord {
  std::array<std::byte, CURRENT_RECORD_BYTES> bytes{};

  // Words count from 1, so word 19 fills bytes 72 to 75. The unsigned shifts fix the byte order
  // whatever the host's.
  void put_int(int word, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) {
      bytes[static_cast<std::size_t>(4 * (word - 1) + b)] = static_cast<std::byte>(u >> (8 * b));
    }
  }
  void put_float(int word, float v) { put_int(word, std::bit_cast<std::int32_t>(v)); }
  std::int32_t get_int(int word) const {
    std::uint32_t u = 0;
    for (int b = 0; b < 4; ++b) {
      u |= std::to_integer<std::uint32_t>(bytes[static_cast<std::size_t>(4 * (word - 1) + b)])
           << (8 * b);
    }
    return static_cast<std::int32_t>(u);
  }
  float get_float(int word) const { return std::bit_cast<float>(get_int(word)); }
};

void write_header(int stream, int n, float k) {
  CurrentRecord rec;
  rec.put_int(1, n);
  rec.put_int(2, SOURCE_ELECTRIC);
  rec.put_float(3, k);
  io::write_direct(stream, 1, rec.bytes);
}

}  // namespace

void VDICUR(float f, const RVec& C, float L, const RVec& uA, const RVec& uB, int N, float A,
            int image, int stream) {
  const float k = table_wavenumber(f);
  int record;
  if (image == 0) {
    write_header(stream, 2 * N, k);
    record = 2;
  } else {
    write_header(stream, 4 * N, k);
    // The image follows the dipole's own records: with N = 5 those are 2 to 11, the image takes 12
    // to 21 and the header counts 20.
    record = 2 * N + 2;
  }
  std::vector<DipoleElement> elements(static_cast<std::size_t>(2 * N));
  dipole_elements(f, C, L, uA, uB, N, A, image, elements.data());
  for (const DipoleElement& e : elements) {
    // A fresh record leaves words 4 to 7 and 14 to 19 zero, so CURCOM loads zeros into CURRENM.
    CurrentRecord rec;
    for (int c = 0; c < 3; ++c) {
      rec.put_float(1 + c, e.P[c]);
      rec.put_float(8 + 2 * c, e.J[c]);
    }
    io::write_direct(stream, record++, rec.bytes);
  }
}

void CURCOM(int stream) {
  CurrentRecord rec;
  io::read_direct(stream, 1, rec.bytes);
  const int n = rec.get_int(1);
  // Checked before the blocks change, so a rejected header leaves the earlier table loaded.
  if (n < 0 || n > TABLE_CAPACITY) {
    throw io::Error("the current file '" + io::file_name(stream) + "' announces " +
                    std::to_string(n) + " current elements; the table holds 0 to " +
                    std::to_string(TABLE_CAPACITY));
  }
  CURRENP.N = n;
  CURRENP.ITYPE = rec.get_int(2);
  CURRENP.AK = rec.get_float(3);
  for (int i = 0; i < n; ++i) {
    io::read_direct(stream, i + 2, rec.bytes);
    for (int c = 0; c < 3; ++c) {
      CURRENP.P[i][c] = rec.get_float(1 + c);
      CURRENJ.J[i][c] = cplx(rec.get_float(8 + 2 * c), rec.get_float(9 + 2 * c));
      CURRENM.M[i][c] = cplx(rec.get_float(14 + 2 * c), rec.get_float(15 + 2 * c));
    }
  }
}

void VDICMG(float f, const RVec& C, float L, float a, const RVec& uA, const RVec& uB, int N,
            int ground, int stream, cplx& Z, core::Scheduler* threads) {
  // The header count returns to 2 * N here, which keeps image records of an earlier call out of
  // the load.
  VDICUR(f, C, L, uA, uB, N, 1.0f, 0, stream);
  CURCOM(stream);
  self_impedance(loaded_table(), C, L, a, uA, uB, N, ground, Z, threads);
}

}  // namespace mcvee
