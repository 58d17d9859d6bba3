// A kit on a fixed clock, a map environment and a scripted console, plus builders for the
// drop files of one call in a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doorkit/kit.h"
#include "host/fake/fake_clock.h"
#include "host/fake/map_env.h"
#include "host/fake/scripted_console.h"
#include "tests/support/grid_text.h"
#include "tests/support/temp_dir.h"

namespace kit1test {

struct KitRig {
  host::FakeClock clock{host::LocalTime{1994, 3, 7, 9, 5, 0, 1}};
  host::MapEnv env;
  host::ScriptedConsole console;
  qvl::WindowUnit screen;
  kit::Kit k{clock, env, console, screen};
  KitRig() { kit::KitStartup(k); }
  // The characters of one grid row, trailing blanks dropped.
  std::string Row(int row) const { return qvltest::RowText(screen.grid, row); }
};

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

inline std::string AsText(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }
inline std::vector<uint8_t> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

// A 644-byte record as the other board writes it: offsets 0..453 any bytes, 454 = 1, the
// twenty strings empty, the menu name at 635.
inline std::vector<uint8_t> QuickRecord(const std::string& menu) {
  auto rec = Pattern(644, 3);
  rec[454] = 1;
  std::fill(rec.begin() + 455, rec.end(), 0);
  rec[635] = static_cast<uint8_t>(menu.size());
  std::copy(menu.begin(), menu.end(), rec.begin() + 636);
  return rec;
}

inline std::string Dorinfo(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

inline std::vector<std::string> SampleDorinfo() {
  return {"Test BBS",    "Sam", "Sysop", "COM0", "2400 BAUD,N,8,1", "", "JOHN", "DOE",
          "Springfield", "1",   "50",    "45"};
}

}  // namespace kit1test
