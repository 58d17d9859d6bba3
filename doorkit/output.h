// Caller output: coloured text to the caller's line and, mirrored, to the local console
// stream (Kit::Ansi), with the abort watch that lets the caller stop long output.
// Colours are the PC text colours; the kit takes them as background, foreground, blink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorkit/kit.h"

namespace kit {

enum class Ending { CrLf, NoCrLf };

// The ANSI colour sequence for (back, fore, blink): (0, 15, 0) gives ESC "[0;1;37;40m".
std::string ColorSequence(int back, int fore, int blink);
// Sends ColorSequence to the caller and the local console, only when `Graphics`. Does not
// change the remembered colour (`CurBack`, `CurFore`, `CurBlink`).
void SetColor(Kit& k, int back, int fore, int blink);
// Text (and CR LF) in a colour; nothing once an abort key stopped the output
// (KeyWait::OutputStopped). The colour sequence goes out only when the colour differs from
// the remembered one; colour and text go to the caller as one operation (doorkit/fossil.h,
// SendText).
void Print(Kit& k, int back, int fore, int blink, std::string_view text);
void PrintLn(Kit& k, int back, int fore, int blink, std::string_view text);
// The writer behind Print and PrintLn: CheckOnline, on an abortable page the abort watch,
// colour on change, the characters, CheckOnline.
void WriteOut(Kit& k, std::string_view text, Ending ending, int back, int fore, int blink);
// CR LF to the caller and the local console.
void NewLine(Kit& k);
// BS, ch, BS on both sides (ch is normally a blank).
void EraseChar(Kit& k, char ch);
// Clears the caller's screen and the local one (above the status bar when it is on).
void ClearScreen(Kit& k);
// Abort watch on (KeyWait::EnableAbort): the abort keys := keys (compared upper-cased), not
// aborted; the abort key is kept for the next key read when keepKey, dropped otherwise. Text
// screens watch for abort keys; Print and PrintLn only inside an AbortablePage.
void SetAbortKeys(Kit& k, bool keepKey, std::string_view keys);

// While one lives, Print and PrintLn watch for abort keys before each write: a page of
// output (a menu) that an abort key typed ahead cuts short. Everywhere else the writers
// never look at what the caller types, so type-ahead reaches the next key read whole.
class AbortablePage {
 public:
  explicit AbortablePage(Kit& k);
  ~AbortablePage();
  AbortablePage(const AbortablePage&) = delete;
  AbortablePage& operator=(const AbortablePage&) = delete;

 private:
  KitState& s_;
  bool was_;
};

// Writes bytes to the local console stream only (nothing to the caller).
void LocalWrite(Kit& k, std::string_view bytes);

}  // namespace kit
