// The window unit: coloured text, frames, panels, saved rectangles, a stack of saved windows,
// the cursor and the key-code reader, all on the 80 x 25 cell grid held in WindowUnit. A
// cell (column c, row r), both from 1, is cell number (r - 1) * 80 + (c - 1); a write runs on
// through consecutive cells (past column 80 into the next row) and whatever falls outside
// the grid is cut. Nothing here draws: Present() hands the grid to the console, once per
// burst (ReadKeyCode and KeyMessage present before they wait).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "host/console.h"
#include "host/grid.h"

namespace qvl {

constexpr int kMaxWindows = 10;

// Window error codes (WindowError, RaiseWindowError).
enum WindowErrorCode : uint16_t {
  kWinMaxScreens = 1,
  kWinMaxWindows = 2,
  kWinNoMemory = 3,
  kWinNotSaved = 4,
  kWinNotCreatedActivate = 5,
  kWinNotCreatedDispose = 6,
  kWinNotCreatedRestore = 7,
  kWinNoScreenClear = 8,
  kWinNoMemoryCopy = 9,
  kWinVisibleForWindow = 10,
  kWinVisibleForMessage = 11,
  kWinPrefixOnly = 12,
  kWinSavedLines = 13,
};

// One saved window: the cells under it (row by row, each row left to right), its rectangle
// and the cursor position and shape at the time of saving. An empty image means the slot was
// counted but no image could be taken.
struct WindowRecord {
  std::vector<host::Cell> image;
  uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t cursorCol = 1, cursorRow = 1;
  uint8_t cursorStart = 6, cursorEnd = 7;
};

// The unit's state: the grid and everything the operations keep between calls.
struct WindowUnit {
  host::Grid grid;
  uint16_t VideoSegment = 0xB800;
  bool SnowCheck = false;
  uint8_t ScreenRows = host::kScreenRows;
  std::array<WindowRecord, kMaxWindows> windows;
  int windowCount = 0;
  uint8_t activeScreen = 0;  // 0 = the visible screen
  uint16_t WindowError = 0;
  bool WindowFatal = false;
  int32_t GrowDelay = 0;  // GrowPanel pauses a fixed short time per step when > 0
  // The fatal line's prefix: "Fatal Error (WinVex -- " (editor, analyzer) or
  // "Fatal Error (Win -- " (the door's copy of the unit).
  std::string fatalPrefix = "Fatal Error (WinVex -- ";
  // Key reader.
  bool MousePresent = false;
  int MouseSlack = 0;
  std::function<void()> IdleHook;         // called on every poll of ReadKeyCode
  std::function<void(uint8_t&)> KeyHook;  // may change the code ReadKeyCode returns
  // The host services the unit uses (set by InitScreen; not owned).
  host::Console* console = nullptr;
  host::Clock* clock = nullptr;
  // Called before every operation here that uses the grid, with the rows whose cells it
  // reads or writes (1..25 for one that uses the cursor, and for a present): a console
  // stream that holds its bytes back while nobody looks applies them here when they matter.
  std::function<void(int firstRow, int lastRow)> SettleHook;
};

// Pause per GrowPanel step, milliseconds (the largest panel grows in well under 0.5 s).
constexpr int kGrowStepMs = 6;

// --- Set-up -------------------------------------------------------------------------------
// Video detection: the grid is a colour text screen (B800h, no snow check); binds the console
// and clock the unit presents to, waits on and sleeps with.
void InitScreen(WindowUnit& w, host::Console& console, host::Clock& clock);
// ScreenRows := 25, WindowError := 0, WindowFatal := off.
void InitWindowUnit(WindowUnit& w);
// Mouse detection (the console says whether the terminal reports the mouse); hooks that do
// nothing.
void InitKeyReader(WindowUnit& w);

// Hands the grid to the console (nothing when no console is bound).
void Present(WindowUnit& w);

// --- Errors ---------------------------------------------------------------------------------
// The text of an error code ("?) -- Utterly confused" for unknown codes, empty for 12).
std::string WindowErrorText(uint16_t code);
// WindowError := code; in fatal mode writes the fatal line, waits 5 s and ends with code 0.
void RaiseWindowError(WindowUnit& w, uint16_t code);

// --- Low level ------------------------------------------------------------------------------
void PutText(WindowUnit& w, int col, int row, uint8_t attr, std::string_view text);
void PutChars(WindowUnit& w, int col, int row, std::string_view text);  // attributes stay
// Copies the rectangle's cells into image (resized to fit) / back from image.
void SaveRect(const WindowUnit& w, int x1, int y1, int x2, int y2, std::vector<host::Cell>& image);
void RestoreRect(WindowUnit& w, int x1, int y1, int x2, int y2,
                 const std::vector<host::Cell>& image);

// --- Text and frames ------------------------------------------------------------------------
uint8_t ColorAttr(int foreground, int background);  // background * 16 + foreground, 8 bits
std::string RepeatChar(int count, char ch);         // 0 -> "", above 80 -> one character
void WriteText(WindowUnit& w, int col, int row, int fg, int bg, std::string_view text);
void WriteCentred(WindowUnit& w, int row, int fg, int bg, std::string_view text);
void BlankRect(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg);
void DrawFrame(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style);
void DrawPanel(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style);
// A panel growing from the centre; presents each step and pauses kGrowStepMs when
// GrowDelay > 0.
void GrowPanel(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style);
void CopyRect(WindowUnit& w, int x1, int y1, int x2, int y2, int toCol, int toRow);
// Direction 0 up, 1 down, 2 left, 3 right; others do nothing.
void ScrollRect(WindowUnit& w, int direction, int x1, int y1, int x2, int y2);

// --- Windows, cursor, keys ------------------------------------------------------------------
void SaveUnder(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style);
void OpenWindow(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style);
// One-line message: shows text, reads one key code, restores the cells.
void KeyMessage(WindowUnit& w, int col, int row, int fg, int bg, std::string_view text,
                uint8_t& key);
void MoveCursor(WindowUnit& w, int col, int row);
void ReadCursor(const WindowUnit& w, int& col, int& row, int& startLine, int& endLine);
void SetCursorLines(WindowUnit& w, int startLine, int endLine);
void CursorInsertShape(WindowUnit& w);  // (4, 7): half block
void CursorNormalShape(WindowUnit& w);  // (6, 7): underline
void CursorHide(WindowUnit& w);         // (14, 0): none
// One key code: plain characters as they are, extended keys by the code table, mouse codes
// 128..133. Presents the grid before it waits.
uint8_t ReadKeyCode(WindowUnit& w);
// The code table alone: the code of extended scan s, or -1 when the key is dropped.
int ExtendedKeyCode(uint8_t scan);

}  // namespace qvl
