#include "tests/support/golden.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/cp437.h"
#include "tests/support/grid_text.h"

namespace qvltest {

std::vector<std::string> Golden(const std::string& name) {
  const std::string path = std::string(QVL_SOURCE_DIR) + "/tests/golden/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no golden file " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> GridRows(const host::Grid& g, int first, int count) {
  std::vector<std::string> rows;
  for (int row = first; row < first + count; ++row)
    rows.push_back(host::Cp437ToUtf8(RowText(g, row)));
  return rows;
}

}  // namespace qvltest
