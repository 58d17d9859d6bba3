// Text screens: NAME.ANS (ANSI, for callers with graphics) or NAME.ASC, sent to the caller
// and the local console with the control codes replaced (Ctrl-A wait for Enter, Ctrl-F
// caller data, Ctrl-K system data, ESC [2J clear screen), paging and abort keys. The codes
// are read by ScreenCodes (doorkit/screen_codes.h), their values made by
// doorkit/screen_values.h, the bytes sent by ScreenOutput (doorkit/screen_output.h).
#pragma once

#include <string_view>

#include "doorkit/kit.h"

namespace kit {

// textColor 1..15 (0 or above 15: unchanged); pauseMode 0 none, 1 "---PAUSED---",
// 2 "More? (Y,n) " (above 2: none); promptColor 1..15 (0 or above: no paging).
// name with or without extension; dir empty for the current directory.
void ShowFile(Kit& k, int textColor, int pauseMode, int promptColor, std::string_view name,
              std::string_view dir);

}  // namespace kit
