// Line input with echo and word wrap: a line that fills up carries its last partial word
// (`WrapText`) into the next InputLine call.
#pragma once

#include <string>

#include "doorkit/kit.h"

namespace kit {

// maxLen 0 means 77, tabSize above 32 means 8, color above 15 means 7.
std::string InputLine(Kit& k, int maxLen, int tabSize, int color);

}  // namespace kit
