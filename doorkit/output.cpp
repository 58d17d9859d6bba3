#include "doorkit/output.h"

#include "common/exit.h"
#include "common/window_unit.h"
#include "doorkit/fossil.h"
#include "doorkit/input.h"
#include "doorkit/output_stage.h"
#include "doorkit/status_bar.h"
#include "doorkit/time_keeping.h"
#include "host/ascii.h"
#include "host/pc_colour.h"
#include "host/signals.h"

namespace kit {
namespace {

using host::ascii::kBell;
using host::ascii::kEsc;
using host::ascii::kFormFeed;
constexpr char kEnter = host::ascii::kCr;
constexpr int64_t kPresentEveryMs = 50;  // local screen refresh during long output

// PC colour 0..7 as its ANSI colour digit.
char AnsiDigit(int pcColour) {
  return static_cast<char>('0' + host::kPcAnsiColour[static_cast<size_t>(pcColour) & 7]);
}

constexpr size_t kNone = std::string_view::npos;
constexpr size_t kMostAhead = 256;  // typed-ahead keys looked through for an abort key

// Sends bytes to the caller (outside local mode).
void ToCaller(Kit& k, std::string_view bytes) {
  if (!k.State.LocalMode && !bytes.empty()) SendText(k, bytes);
}

// Where the first abort key is among keys typed ahead, before the first Enter (keys after
// an Enter answer what follows the pause it ends, so they wait their turn); kNone when there
// is none among the first kMostAhead. The keys are as the kit reads them: a character, or
// 0 and the scan code of an extended key (the line has decoded the caller's cursor and
// function key sequences), whose code never counts as a letter.
size_t FirstAbortKey(const KitState& s, std::string_view keys) {
  keys = keys.substr(0, kMostAhead);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == kEnter) break;
    if (keys[i] == 0) {
      ++i;  // an extended key
    } else if (s.Keys.IsAbortKey(keys[i])) {
      return i;
    }
  }
  return kNone;
}

// What the local keyboard has waiting, read into the local keys ahead.
void ReadLocalAhead(Kit& k) {
  KeyWait& keys = k.State.Keys;
  while (keys.LocalKeysAhead().size() < kMostAhead && k.Console.KeyReady()) {
    const uint8_t c = k.Console.ReadKey();
    keys.PutLocalAhead(static_cast<char>(c));
    if (c == 0) keys.PutLocalAhead(static_cast<char>(k.Console.ReadKey()));
  }
}

bool Abort(KitState& s, char key) {
  s.Keys.Abort(key);
  return true;
}

}  // namespace

char UpperKey(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

void SyncBottomRow(Kit& k) {
  k.Ansi.SetBottomRow(k.State.StatusBarOn ? kLastTextRow : host::kScreenRows);
}

void EchoLocal(Kit& k, std::string_view bytes, bool withBells) {
  SyncBottomRow(k);
  if (withBells) {
    k.Ansi.Write(bytes);
    return;
  }
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t bell = bytes.find(kBell, start);
    const size_t end = bell == std::string_view::npos ? bytes.size() : bell;
    if (end > start) k.Ansi.Write(bytes.substr(start, end - start));
    start = end + 1;
  }
}

bool AbortWatch(Kit& k) {
  auto& s = k.State;
  if (!s.Keys.AbortEnabled()) return false;
  char key = 0;
  if (!s.LocalMode) {
    const std::string_view typed = ReceivedAhead(k);
    if (const size_t at = FirstAbortKey(s, typed); at != kNone) {
      key = typed[at];
      TakeReceived(k, at);
      return Abort(s, key);
    }
  }
  ReadLocalAhead(k);
  if (const size_t at = FirstAbortKey(s, s.Keys.LocalKeysAhead()); at != kNone) {
    key = s.Keys.TakeLocalAt(at);
    return Abort(s, key);
  }
  return false;
}

bool LocalKeyReady(Kit& k) { return k.State.Keys.LocalKeyAhead() || k.Console.KeyReady(); }

uint8_t ReadLocalByte(Kit& k) {
  KeyWait& keys = k.State.Keys;
  return keys.LocalKeyAhead() ? keys.TakeLocalByte() : k.Console.ReadKey();
}

void OutputTick(Kit& k, int64_t& last) {
  if (host::PendingSignal() != 0) qvl::Halt(1);
  const int64_t now = k.Clock.Ms();
  if (now - last >= kPresentEveryMs) {
    last = now;
    qvl::Present(k.Screen);
  }
}

void Delay(Kit& k, int ms) {
  FlushOutput(k);
  qvl::Present(k.Screen);
  k.Clock.Sleep(ms);
}

std::string ColorSequence(int back, int fore, int blink) {
  int bright = 0;
  if (fore > 7) {
    fore -= 8;
    bright = 1;
  }
  std::string seq{kEsc, '['};
  if (blink == 1) {
    seq += static_cast<char>('0' + bright);
    seq += ";5";
  } else {
    seq += "0;";
    seq += static_cast<char>('0' + bright);
  }
  seq += ";3";
  seq += AnsiDigit(fore);
  seq += ";4";
  seq += AnsiDigit(back);
  seq += 'm';
  return seq;
}

void SetColor(Kit& k, int back, int fore, int blink) {
  if (!k.State.Graphics) return;
  const std::string seq = ColorSequence(back, fore, blink);
  ToCaller(k, seq);
  EchoLocal(k, seq, true);
}

void WriteOut(Kit& k, std::string_view text, Ending ending, int back, int fore, int blink) {
  auto& s = k.State;
  std::string out(text.substr(0, 255));
  if (ending == Ending::CrLf) out = (out + "\r\n").substr(0, 255);
  CheckOnline(k);
  // On an abortable page an abort key already typed stops the output before its next byte.
  if (s.PageAbortable && AbortWatch(k)) {
    CheckOnline(k);
    return;
  }
  std::string color;
  if (fore != s.CurFore || back != s.CurBack || blink != s.CurBlink) {
    s.CurFore = static_cast<uint8_t>(fore);
    s.CurBack = static_cast<uint8_t>(back);
    s.CurBlink = static_cast<uint8_t>(blink);
    CheckOnline(k);
    if (s.Graphics) color = ColorSequence(back, fore, blink);
  }
  // The colour and the text go to the caller as one operation.
  ToCaller(k, color.empty() ? out : color + out);
  EchoLocal(k, color, true);
  if (s.LocalMode) {
    EchoLocal(k, out, true);
  } else if (s.LocalEcho) {
    EchoLocal(k, out, false);
  }
  CheckOnline(k);
}

void Print(Kit& k, int back, int fore, int blink, std::string_view text) {
  if (k.State.Keys.OutputStopped()) return;
  WriteOut(k, text, Ending::NoCrLf, back, fore, blink);
}

void PrintLn(Kit& k, int back, int fore, int blink, std::string_view text) {
  if (k.State.Keys.OutputStopped()) return;
  WriteOut(k, text, Ending::CrLf, back, fore, blink);
  if (k.State.StatusBarOn) KeepAboveStatusBar(k);
}

void NewLine(Kit& k) {
  ToCaller(k, "\r\n");
  if (k.State.LocalEcho) {
    EchoLocal(k, "\r\n", true);
    if (k.State.StatusBarOn) KeepAboveStatusBar(k);
  }
}

void EraseChar(Kit& k, char ch) {
  const char seq[3] = {'\b', ch, '\b'};
  if (!k.State.LocalMode) {
    CheckOnline(k);
    ToCaller(k, std::string_view(seq, 3));
  }
  EchoLocal(k, std::string_view(seq, 3), true);
}

void ClearScreen(Kit& k) {
  auto& s = k.State;
  const std::string code = s.Graphics ? std::string{kEsc, '[', '2', 'J'} : std::string{kFormFeed};
  if (!s.StatusBarOn) {
    k.Ansi.SetAttr(0x07);
    SyncBottomRow(k);
    Print(k, 0, 15, 0, code);
    return;
  }
  ToCaller(k, std::string_view(&kFormFeed, 1));
  k.Ansi.ClearRows(kLastTextRow, 0x07);
}

AbortablePage::AbortablePage(Kit& k) : s_(k.State), was_(k.State.PageAbortable) {
  s_.PageAbortable = true;
}

AbortablePage::~AbortablePage() { s_.PageAbortable = was_; }

void SetAbortKeys(Kit& k, bool keepKey, std::string_view keys) {
  k.State.Keys.EnableAbort(keys, keepKey);
}

void LocalWrite(Kit& k, std::string_view bytes) { EchoLocal(k, bytes, true); }

}  // namespace kit
