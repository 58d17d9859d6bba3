#include "tests/support/grid_text.h"

namespace qvltest {

std::string RowText(const host::Grid& g, int row) {
  std::string s;
  for (int c = 1; c <= host::kScreenCols; ++c) s += static_cast<char>(g.at(c, row).ch);
  const auto end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace qvltest
