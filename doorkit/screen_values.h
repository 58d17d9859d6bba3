// What the caller- and system-data codes of a text screen (Ctrl-F, Ctrl-K and a letter)
// show: from the EXITINFO record the display has just read, and from the kit state.
#pragma once

#include <string>

#include "doorkit/kit.h"

namespace kit {

std::string CtrlFValue(const Kit& k, char code);
std::string CtrlKValue(const Kit& k, char code);

}  // namespace kit
