// The characters of a cell grid as text, for tests that read what a screen shows.
#pragma once

#include <string>

#include "host/grid.h"

namespace qvltest {

// The characters of one grid row (1-based), trailing blanks dropped.
std::string RowText(const host::Grid& g, int row);

}  // namespace qvltest
