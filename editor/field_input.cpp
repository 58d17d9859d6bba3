#include "editor/field_input.h"

#include <algorithm>
#include <optional>
#include <utility>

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

// A field that would not fit the screen moves into it: to column 1 or left of the edge,
// to row 1.
void PlaceField(int& col, int& row, int width) {
  if (col < 1 || col > host::kScreenCols) col = 1;
  if (col + width - 1 > host::kScreenCols) col = std::max(1, host::kScreenCols + 1 - width);
  if (row < 1 || row > host::kScreenRows) row = 1;
}

void CursorShape(WindowUnit& w, bool insert) {
  if (insert) {
    CursorInsertShape(w);
  } else {
    CursorNormalShape(w);
  }
}

// One entry in progress: the text being edited, the cursor (column 1..width in the field)
// and the mode.
struct Entry {
  WindowUnit& w;
  const FieldUnit& f;
  FieldKind kind;
  int width;
  std::string work;
  int cursor = 1;
  bool insert = false;

  int Len() const { return static_cast<int>(work.size()); }
  // The column behind the text (the last one when the text fills the field).
  int BehindText() const { return Len() >= width ? width : Len() + 1; }
};

// What a key did to the entry: moved the cursor (or nothing), changed the text (the field
// is drawn again), or ended the entry with Escape.
enum class KeyDid { Moved, Changed, Escaped };

// Cursor moves.
KeyDid Right(Entry& e) {
  if (e.cursor < e.width && e.cursor <= e.Len()) ++e.cursor;
  return KeyDid::Moved;
}
KeyDid Left(Entry& e) {
  if (e.cursor > 1) --e.cursor;
  return KeyDid::Moved;
}
KeyDid Home(Entry& e) {
  e.cursor = 1;
  return KeyDid::Moved;
}
KeyDid End(Entry& e) {
  if (e.cursor < e.width) e.cursor = e.BehindText();
  return KeyDid::Moved;
}
// The pointer moving up or down: nothing to do.
KeyDid Still(Entry& /*e*/) { return KeyDid::Moved; }

// The mode: insert or overwrite, shown by the cursor's shape.
KeyDid ToggleInsert(Entry& e) {
  e.insert = !e.insert;
  CursorShape(e.w, e.insert);
  return KeyDid::Moved;
}

// Edits.
KeyDid DeleteAtCursor(Entry& e) {
  if (e.cursor > e.Len()) return KeyDid::Moved;
  e.work.erase(static_cast<size_t>(e.cursor - 1), 1);
  return KeyDid::Changed;
}
KeyDid DeleteBehindCursor(Entry& e) {
  if (e.cursor <= 1) return KeyDid::Moved;
  --e.cursor;
  if (e.cursor <= e.Len()) e.work.erase(static_cast<size_t>(e.cursor - 1), 1);
  return KeyDid::Changed;
}
KeyDid ClearText(Entry& e) {
  e.work.clear();
  e.cursor = 1;
  return KeyDid::Changed;
}
KeyDid Escape(Entry& e) {
  if (e.f.FieldEscExits) return KeyDid::Escaped;
  Tone(e.w, e.f);
  return KeyDid::Moved;
}

// A character the field's kind accepts, inserted or written over the one at the cursor;
// in insert mode a full field takes nothing.
KeyDid TypeChar(Entry& e, char c) {
  const auto at = static_cast<size_t>(e.cursor - 1);
  if (e.insert) {
    if (e.Len() >= e.width) return KeyDid::Moved;
    e.work.insert(at, 1, c);
  } else if (e.cursor <= e.Len()) {
    e.work[at] = c;
  } else {
    e.work.push_back(c);
  }
  if (e.cursor < e.width) ++e.cursor;
  return KeyDid::Changed;
}

using KeyHandler = KeyDid (*)(Entry&);
constexpr std::pair<uint8_t, KeyHandler> kKeyHandlers[] = {
    {kKeyRight, Right},
    {kKeyMouseRight, Right},
    {kKeyLeft, Left},
    {kKeyMouseLeft, Left},
    {kKeyHome, Home},
    {kKeyEnd, End},
    {kKeyMouseUp, Still},
    {kKeyMouseDown, Still},
    {kKeyIns, ToggleInsert},
    {kKeyDel, DeleteAtCursor},
    {kKeyBackspace, DeleteBehindCursor},
    {kKeyAltD, ClearText},
    {kKeyEscape, Escape},
};

// A key that is not a terminator: its handler, a character typed, or the refusing tone.
KeyDid HandleKey(Entry& e, uint8_t key) {
  for (const auto& [k, handler] : kKeyHandlers)
    if (k == key) return handler(e);
  if (Accepted(e.kind, key, e.cursor)) return TypeChar(e, static_cast<char>(key));
  Tone(e.w, e.f);
  return KeyDid::Moved;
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
  PlaceField(col, row, width);
  const uint8_t attr = ColorAttr(fg, bg);
  Entry e{w, f, kind, width, text.substr(0, std::min(text.size(), static_cast<size_t>(width)))};
  e.cursor = f.FieldCursorHome ? 1 : e.BehindText();
  e.insert = f.FieldInsert;
  int oldCol, oldRow, oldStart, oldEnd;
  ReadCursor(w, oldCol, oldRow, oldStart, oldEnd);
  CursorShape(w, e.insert);
  auto draw = [&] { PutText(w, col, row, attr, FieldImage(f, e.work, width)); };
  auto place = [&] { MoveCursor(w, col + e.cursor - 1, row); };
  draw();
  place();

  bool escaped = false;
  uint8_t key = 0;
  for (;;) {
    key = ReadKeyCode(w);
    if (kind == FieldKind::Upper) key = UpperKey(key);
    if (f.FieldTerminators.count(key)) break;
    const KeyDid did = HandleKey(e, key);
    escaped = did == KeyDid::Escaped;
    if (escaped) break;
    if (did == KeyDid::Changed) draw();
    place();
  }

  f.LastFieldKey = key;
  if (!escaped) text = e.work;
  std::string_view shown = escaped ? std::string_view(text).substr(0, width) : e.work;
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
