// Expected screens kept as text files in tests/golden/, one row a line (trailing blanks
// dropped, UTF-8), read by the C++ tests and the Python end-to-end tests alike.
#pragma once

#include <string>
#include <vector>

#include "host/grid.h"

namespace qvltest {

// The lines of tests/golden/NAME.
std::vector<std::string> Golden(const std::string& name);
// Rows first.. of a grid as the golden files hold them: trailing blanks dropped, the code
// page 437 glyphs in UTF-8. As many rows as `count`.
std::vector<std::string> GridRows(const host::Grid& g, int first, int count);

}  // namespace qvltest
