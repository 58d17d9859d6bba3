#include "doorkit/line_input.h"

#include "doorkit/input.h"
#include "doorkit/output.h"
#include "doorkit/status_bar.h"

namespace kit {
namespace {

// Control and high characters that InputLine ignores unless `AllowCtrlInput`.
bool IsCtrlInput(uint8_t c) {
  return (c >= 1 && c <= 6) || c == 14 || (c >= 17 && c <= 28) || c >= 128;
}

// The next key that is not an extended one.
char PlainKey(Kit& k) {
  char key = 0;
  do {
    key = GetKey(k);
  } while (k.State.Keys.ExtendedKey());
  return key;
}

bool IsRubout(uint8_t c) { return c == 8 || c == 127 || c == 15 || c == 16; }

void Rubout(Kit& k) {
  std::string& buf = k.State.InputBuffer;
  if (buf.empty()) return;
  EraseChar(k, ' ');
  buf.pop_back();
}

// Tab: blanks for tabSize columns, as far as the line has room.
void Tab(Kit& k, size_t max, int tabSize, int color) {
  std::string& buf = k.State.InputBuffer;
  for (int i = 0; i < tabSize; ++i) {
    if (buf.size() < max) {
      Print(k, 0, color, 0, " ");
      buf += ' ';
    }
  }
}

// The line is full: the key joins it unseen, and the last partial word moves on (WrapText);
// with no blank to break at the key is shown and the line ends there.
void WrapFullLine(Kit& k, size_t max, char key, int color) {
  auto& s = k.State;
  std::string& buf = s.InputBuffer;
  buf += key;
  size_t blank = 0;  // 1-based position of the last blank in positions max..2
  for (size_t p = max; p >= 2; --p) {
    if (buf[p - 1] == ' ') {
      blank = p;
      break;
    }
  }
  if (blank == 0) {
    Print(k, 0, color, 0, std::string_view(&key, 1));
    s.WrapText.clear();
    NewLine(k);
    return;
  }
  s.WrapText = buf.substr(blank);
  buf.resize(blank);
  for (size_t i = 0; i < max - blank + 1; ++i) EraseChar(k, ' ');
  NewLine(k);
}

}  // namespace

std::string InputLine(Kit& k, int maxLen, int tabSize, int color) {
  auto& s = k.State;
  if (maxLen <= 0) maxLen = 77;
  if (maxLen > 254) maxLen = 254;  // the line holds at most one character more
  if (tabSize > 32) tabSize = 8;
  if (color > 15) color = 7;
  const size_t max = static_cast<size_t>(maxLen);
  s.InputBuffer = s.WrapText;
  Print(k, 0, color, 0, s.InputBuffer);
  std::string& buf = s.InputBuffer;
  for (;;) {
    const char key = PlainKey(k);
    const auto c = static_cast<uint8_t>(key);
    if (IsRubout(c)) {
      Rubout(k);
      continue;
    }
    if (IsCtrlInput(c) && !s.AllowCtrlInput) continue;
    if (c == 13) {
      NewLine(k);
      s.WrapText.clear();
      break;
    }
    if (c == 9) {
      Tab(k, max, tabSize, color);
      continue;
    }
    if (buf.size() >= max) {
      WrapFullLine(k, max, key, color);
      break;
    }
    Print(k, 0, color, 0, std::string_view(&key, 1));
    buf += key;
  }
  std::string line = buf;
  if (s.StatusBarOn) DrawStatusBar(k);
  return line;
}

}  // namespace kit
