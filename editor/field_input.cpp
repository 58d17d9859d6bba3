#include "editor/field_input.h"

#include <algorithm>
#include <optional>

#include "common/dates.h"
#include "common/strings.h"

namespace qvl::editor {

namespace {

// The tone of a refused key or a rejected number, silenced with FieldBeep off.
void Tone(WindowUnit& w, const FieldUnit& f) {
  if (f.FieldBeep && w.console) w.console->Bell();
}

// The text followed by fill characters up to the width.
std::string FieldImage(const FieldUnit& f, std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<size_t>(width)));
  s.append(static_cast<size_t>(width) - s.size(), static_cast<char>(f.FieldFill));
  return s;
}

bool Accepted(FieldKind kind, uint8_t key, int cursor) {
  if (kind == FieldKind::Integer) {
    return (key >= '0' && key <= '9') || ((key == '+' || key == '-') && cursor == 1);
  }
  return key >= 32 && key <= 126;
}

uint8_t UpperKey(uint8_t key) { return (key >= 'a' && key <= 'z') ? key - 32 : key; }

// Optional sign, then at least one digit, within 16 bits.
std::optional<int> ParseNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 32768) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

uint8_t ShowMessage(WindowUnit& w, const FieldUnit& f, int row, std::string_view text) {
  uint8_t key = 0;
  KeyMessage(w, 1, row, f.MessageFg, f.MessageBg, CenterString(text, 80, ' '), key);
  return key;
}

void InitFieldSettings(FieldUnit& f, const WindowUnit& w) {
  f = FieldUnit{};
  if (w.VideoSegment == 0xB000) f.MessageFg = 15;
}

uint8_t EditField(WindowUnit& w, FieldUnit& f, int col, int row, int width, int fg, int bg,
                  FieldKind kind, std::string& text) {
  width = std::clamp(width, 1, 255);
  std::string work = text.substr(0, std::min(text.size(), static_cast<size_t>(width)));
  if (col < 1 || col > host::kScreenCols) col = 1;
  if (col + width - 1 > host::kScreenCols) col = std::max(1, host::kScreenCols + 1 - width);
  if (row < 1 || row > host::kScreenRows) row = 1;
  const uint8_t attr = ColorAttr(fg, bg);
  auto len = [&] { return static_cast<int>(work.size()); };
  auto behindText = [&] { return len() >= width ? width : len() + 1; };

  int cursor = f.FieldCursorHome ? 1 : behindText();
  bool insert = f.FieldInsert;
  int oldCol, oldRow, oldStart, oldEnd;
  ReadCursor(w, oldCol, oldRow, oldStart, oldEnd);
  if (insert) {
    CursorInsertShape(w);
  } else {
    CursorNormalShape(w);
  }
  auto draw = [&] { PutText(w, col, row, attr, FieldImage(f, work, width)); };
  auto place = [&] { MoveCursor(w, col + cursor - 1, row); };
  draw();
  place();

  bool escaped = false;
  uint8_t key = 0;
  for (;;) {
    key = ReadKeyCode(w);
    if (kind == FieldKind::Upper) key = UpperKey(key);
    bool changed = false;
    if (f.FieldTerminators.count(key)) {
      break;
    } else if (key == kKeyRight || key == kKeyMouseRight) {
      if (cursor < width && cursor <= len()) ++cursor;
    } else if (key == kKeyLeft || key == kKeyMouseLeft) {
      if (cursor > 1) --cursor;
    } else if (key == kKeyHome) {
      cursor = 1;
    } else if (key == kKeyEnd) {
      if (cursor < width) cursor = behindText();
    } else if (key == kKeyIns) {
      insert = !insert;
      if (insert) {
        CursorInsertShape(w);
      } else {
        CursorNormalShape(w);
      }
    } else if (key == kKeyDel) {
      if (cursor <= len()) {
        work.erase(static_cast<size_t>(cursor - 1), 1);
        changed = true;
      }
    } else if (key == kKeyBackspace) {
      if (cursor > 1) {
        --cursor;
        if (cursor <= len()) work.erase(static_cast<size_t>(cursor - 1), 1);
        changed = true;
      }
    } else if (key == kKeyAltD) {
      work.clear();
      cursor = 1;
      changed = true;
    } else if (key == kKeyEscape) {
      if (f.FieldEscExits) {
        escaped = true;
        break;
      }
      Tone(w, f);
    } else if (key == kKeyMouseUp || key == kKeyMouseDown) {
      // pointer moved up or down: nothing to do
    } else if (Accepted(kind, key, cursor)) {
      if (insert) {
        if (len() < width) {
          work.insert(static_cast<size_t>(cursor - 1), 1, static_cast<char>(key));
          if (cursor < width) ++cursor;
          changed = true;
        }
      } else {
        if (cursor <= len()) {
          work[static_cast<size_t>(cursor - 1)] = static_cast<char>(key);
        } else {
          work.push_back(static_cast<char>(key));
        }
        if (cursor < width) ++cursor;
        changed = true;
      }
    } else {
      Tone(w, f);
    }
    if (changed) draw();
    place();
  }

  f.LastFieldKey = key;
  if (!escaped) text = work;
  std::string_view shown = escaped ? std::string_view(text).substr(0, width) : work;
  if (f.FieldRightAlign && kind == FieldKind::Integer) {
    PutText(w, col, row, attr, FieldImage(f, "", width));
    PutText(w, col + width - static_cast<int>(shown.size()), row, attr, shown);
  } else {
    PutText(w, col, row, attr, FieldImage(f, shown, width));
  }
  MoveCursor(w, oldCol, oldRow);
  SetCursorLines(w, oldStart, oldEnd);
  return key;
}

void PlacePrompt(WindowUnit& w, const FieldUnit& f, int& col, int& row, int /*frame*/,
                 std::string_view prompt, int width) {
  prompt = prompt.substr(0, std::min<size_t>(prompt.size(), 80));
  if (row < 1 || row > w.ScreenRows) row = 2;
  if (col < 1) col = 2;
  int total = width + static_cast<int>(prompt.size()) + 1;
  if (col + total - 1 > host::kScreenCols) col = host::kScreenCols + 1 - total;
  if (!prompt.empty()) PutText(w, col, row, ColorAttr(f.PromptFg, f.PromptBg), prompt);
  col += static_cast<int>(prompt.size());
}

int MessageRow(const WindowUnit& w, const FieldUnit& f, int row) {
  if (f.MessageRowSetting != 0 && f.MessageRowSetting <= w.ScreenRows) return f.MessageRowSetting;
  return row < w.ScreenRows ? row + 1 : row - 1;
}

void EditText(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
              int frame, std::string& text) {
  PlacePrompt(w, f, col, row, frame, prompt, width);
  EditField(w, f, col, row, width, f.FieldFg, f.FieldBg, FieldKind::Text, text);
}

void EditUpper(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
               int frame, std::string& text) {
  text = UpperString(text.substr(0, std::min<size_t>(text.size(), 80)));
  PlacePrompt(w, f, col, row, frame, prompt, width);
  EditField(w, f, col, row, width, f.FieldFg, f.FieldBg, FieldKind::Upper, text);
}

std::string RangeMessageText(int lower, int upper) {
  return "Error value must be in the range " + IntToStr(lower) + " to " + IntToStr(upper) +
         " - press any key to resume";
}

void EditInteger(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
                 int frame, int16_t& value, int lower, int upper) {
  if (upper == 0) upper = 32767;
  if (lower >= upper) lower = -32768;
  if (value < lower || value > upper) value = static_cast<int16_t>(lower);
  std::string text = (value == 0 && f.FieldZeroBlank) ? std::string() : IntToStr(value);
  PlacePrompt(w, f, col, row, frame, prompt, width);
  const int msgRow = MessageRow(w, f, row);
  for (;;) {
    uint8_t key = EditField(w, f, col, row, width, f.FieldFg, f.FieldBg, FieldKind::Integer, text);
    if ((key == kKeyEscape && f.FieldEscExits) || (text.empty() && f.FieldEmptyExits)) return;
    std::optional<int> n = ParseNumber(text);
    std::string message;
    if (!n) {
      message = std::string(kInvalidNumberText);
    } else if (*n < lower || *n > upper) {
      message = RangeMessageText(lower, upper);
    } else {
      value = static_cast<int16_t>(*n);
      return;
    }
    Tone(w, f);
    if (ShowMessage(w, f, msgRow, message) == kKeyEscape) text = IntToStr(value);
  }
}

}  // namespace qvl::editor
