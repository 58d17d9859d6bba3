// Field input: a fixed-width strip of the screen in which the sysop edits a text with cursor
// keys, insert/overwrite, Del, Backspace and Alt-D, under the rules of the field's kind.
// Keys come from ReadKeyCode; the field is drawn straight into the window unit's grid.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/window_unit.h"

namespace qvl::editor {

enum class FieldKind { Text, Upper, Integer };

// The unit's settings (InitFieldSettings) and what survives an entry (LastFieldKey).
struct FieldUnit {
  uint8_t FieldFill = 250;  // centred dot
  bool FieldBeep = true;
  bool FieldEscExits = true;
  bool FieldInsert = false;
  bool FieldCursorHome = false;
  bool FieldEmptyExits = true;
  bool FieldRightAlign = false;
  bool FieldZeroBlank = true;
  std::set<uint8_t> FieldTerminators{13};
  int FieldFg = 0, FieldBg = 7;
  int PromptFg = 15, PromptBg = 0;
  int MessageFg = 12, MessageBg = 0;
  int MessageRowSetting = 0;
  uint8_t LastFieldKey = 0;
};

constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyMouseUp = 128, kKeyMouseDown = 129, kKeyMouseLeft = 130, kKeyMouseRight = 131;
constexpr uint8_t kKeyAltD = 160, kKeyHome = 199, kKeyLeft = 203, kKeyRight = 205, kKeyEnd = 207,
                  kKeyIns = 210, kKeyDel = 211;

inline constexpr std::string_view kInvalidNumberText = "Invalid number - press any key to resume";

// Start values; message colours depend on the screen (monochrome: 15 on 0), so the window
// unit must be initialised first.
void InitFieldSettings(FieldUnit& f, const WindowUnit& w);

// The common core: edits `text` in place (unchanged when the entry ends with Escape) and
// returns the ending key (also in LastFieldKey).
uint8_t EditField(WindowUnit& w, FieldUnit& f, int col, int row, int width, int fg, int bg,
                  FieldKind kind, std::string& text);

// Writes the prompt and moves col/row to where the field starts (frame style 0; other
// styles draw no frame).
void PlacePrompt(WindowUnit& w, const FieldUnit& f, int& col, int& row, int frame,
                 std::string_view prompt, int width);

// Row for an error message below (or above, on the last row) a field on `row`.
int MessageRow(const WindowUnit& w, const FieldUnit& f, int row);
// The message centred in a line of 80 blanks in the message colours, shown until a key;
// returns that key.
uint8_t ShowMessage(WindowUnit& w, const FieldUnit& f, int row, std::string_view text);

void EditText(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
              int frame, std::string& text);
// As EditText; the text is upper-cased (and cut to 80) as the entry starts.
void EditUpper(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
               int frame, std::string& text);
// A 16-bit number within lower..upper (upper 0 means 32767; lower not below upper means
// -32768); an invalid or out-of-range entry shows a message and starts again.
void EditInteger(WindowUnit& w, FieldUnit& f, int col, int row, int width, std::string_view prompt,
                 int frame, int16_t& value, int lower, int upper);

// "Error value must be in the range L to U - press any key to resume".
std::string RangeMessageText(int lower, int upper);

}  // namespace qvl::editor
