// The local status bar on rows 24 and 25, keeping the text above it, and the caller
// information screen. All of it is written straight into the local screen's grid; nothing
// goes to the caller.
#pragma once

#include "doorkit/kit.h"

namespace kit {

constexpr int kStatusAttr = 0x70;  // black on light grey
constexpr int kLastTextRow = 23;   // rows below it belong to the bar

// Paints rows 24 and 25 from the kit state; the cursor stays where it was.
void DrawStatusBar(Kit& k);
// When the cursor is on row 24 or below: rows 1..23 move up one line and the cursor goes
// back to row 23 in its column. Rows 24 and 25 never scroll.
void KeepAboveStatusBar(Kit& k);
// The half-second caller information screen on the local console; with a headless console
// it is painted without the pauses (the panel growing, the half second).
void ShowCallerInfo(Kit& k);
// Fills Kit::Hooks with ShowCallerInfo and DrawStatusBar.
void InstallDisplayHooks(Kit& k);

}  // namespace kit
