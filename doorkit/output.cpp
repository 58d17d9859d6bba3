#include "doorkit/output.h"

#include <algorithm>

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
constexpr int64_t kPresentEveryMs = 50;  // local screen refresh during long output

// PC colour 0..7 as its ANSI colour digit.
char AnsiDigit(int pcColour) {
  return static_cast<char>('0' + host::kPcAnsiColour[static_cast<size_t>(pcColour) & 7]);
}

// Sends bytes to the caller (outside local mode).
void ToCaller(Kit& k, std::string_view bytes) {
  if (!k.State.LocalMode && !bytes.empty()) SendText(k, bytes);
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
  if (!s.AbortEnabled) return false;
  char key = 0;
  if (!s.LocalMode && CharReady(k)) {
    key = UpperKey(WaitChar(k));
  } else if (k.Console.KeyReady()) {
    uint8_t c = k.Console.ReadKey();
    if (c == 0) {
      // The sysop's extended key (a time key, F1, Alt-H...) neither aborts nor is lost.
      s.LocalScansAhead.push_back(static_cast<char>(k.Console.ReadKey()));
      return false;
    }
    key = UpperKey(static_cast<char>(c));
  } else {
    return false;
  }
  s.PendingKey = key;
  if (s.AbortKeys.count(key) != 0) {
    s.Aborted = true;
    if (s.SwallowAbortKey) s.PendingKey = 0;
    return true;
  }
  s.Aborted = false;
  s.PendingKey = 0;
  return false;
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
  if (fore != s.CurFore || back != s.CurBack || blink != s.CurBlink) {
    s.CurFore = static_cast<uint8_t>(fore);
    s.CurBack = static_cast<uint8_t>(back);
    s.CurBlink = static_cast<uint8_t>(blink);
    CheckOnline(k);
    SetColor(k, back, fore, blink);
  }
  const std::string_view all(out);
  for (size_t pos = 0; pos < all.size();) {
    const std::string_view chunk = all.substr(pos, kWatchEvery);
    ToCaller(k, chunk);
    if (s.LocalMode) {
      EchoLocal(k, chunk, true);
    } else if (s.LocalEcho) {
      EchoLocal(k, chunk, false);
    }
    pos += chunk.size();
    if (AbortWatch(k)) break;
  }
  CheckOnline(k);
}

void Print(Kit& k, int back, int fore, int blink, std::string_view text) {
  if (k.State.AbortEnabled && k.State.Aborted) return;
  WriteOut(k, text, Ending::NoCrLf, back, fore, blink);
}

void PrintLn(Kit& k, int back, int fore, int blink, std::string_view text) {
  if (k.State.AbortEnabled && k.State.Aborted) return;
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

void SetAbortKeys(Kit& k, bool keepKey, std::string_view keys) {
  auto& s = k.State;
  s.AbortKeys.clear();
  for (char c : keys) s.AbortKeys.insert(UpperKey(c));
  s.AbortEnabled = true;
  s.Aborted = false;
  s.SwallowAbortKey = !keepKey;
}

void LocalWrite(Kit& k, std::string_view bytes) { EchoLocal(k, bytes, true); }

}  // namespace kit
