// The door kit's state: one record for the whole run, shared by the kit and the door.
// Field names and start-up values follow the kit's documentation; KitDefaults() gives them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "doorkit/key_wait.h"

namespace kit {

constexpr int kExitInfoSize = 476;       // working form of EXITINFO.BBS
constexpr int kQuickExitInfoSize = 644;  // the other board's form
constexpr int kKeySlots = 20;

// The drop files the caller's data came from: DORINFOn.DEF with EXITINFO.BBS (the kit's own
// form), or DOOR32.SYS or DOOR.SYS, which have no EXITINFO.BBS beside them.
enum class DropKind { kDorinfo, kDoor32, kDoorSys };

// A key-table entry: the two codes of an extended key (0, scan code) and its procedure.
struct KeyEntry {
  std::string KeyText;         // empty: never matches
  std::function<void()> Proc;  // runs inside the key wait that read the key
};

// Grouped by the part of the kit that owns (sets) the fields; any part may read them.
struct KitState {
  // The caller and the board, as the drop files give them (drop_files, drop_init).
  std::array<uint8_t, kExitInfoSize> ExitInfo{};
  std::string ExitInfoPath;
  std::string DropPath;
  bool QuickFormat = false;
  std::string MenuName = "TOP";
  char NodeChar = '1';
  int Node = 1;  // the node number the status bar shows
  DropKind Drop = DropKind::kDorinfo;
  // The port value a DOOR32.SYS gives COM1 ("telnet:fd:N"), used when QVL_COM1 is not set.
  std::string DropLine;
  std::string BbsName;
  std::string SysopFirst, SysopLast, SysopName;
  bool LocalMode = true;
  uint8_t ComPort = 0;
  std::string BaudText;
  std::string UserFirst, UserLast, UserName;
  std::string UserCity;
  bool Graphics = false;
  uint16_t Security = 0;
  std::array<std::string, 4> FlagText;
  uint8_t PageLength = 24;

  // Time on line (time_keeping): the minutes left, the clock minute last accounted, the
  // idle minutes a key wait allows.
  int16_t TimeLeft = 0;
  uint16_t LastMinuteStamp = 0;
  uint8_t IdleLimit = 5;
  // When this run of the door started (the status bar's second page), not the login.
  std::string RunStartDate;
  std::string RunStartTime;

  // The run (kit): the exit procedure's hook, whether it leaves the line open, and a line of
  // the door's own at the foot of the caller information panel (empty: none).
  std::function<void()> ExitHook = [] {};
  bool KeepFossil = false;
  std::string PanelNote;

  // Serial link (fossil).
  bool OutBuffered = false;
  bool FossilPresent = false;
  std::array<uint16_t, 4> LineStatus{};

  // Caller output (output): the remembered colour, the local echo.
  uint8_t CurBack = 0, CurFore = 15, CurBlink = 0;
  bool LocalEcho = true;
  // An abortable page of output is being shown: Print and PrintLn watch for abort keys
  // (text screens always do). See kit::AbortablePage.
  bool PageAbortable = false;

  // Key waits and the abort watch (key_wait).
  KeyWait Keys;

  // Line input (line_input).
  std::string InputBuffer;
  std::string WrapText;
  bool AllowCtrlInput = false;

  // Status bar and key tables (status_bar, key_tables).
  bool StatusBarOn = false;
  std::string StatusLine1;  // up to 78
  std::string StatusLine2;  // up to 78
  std::string StatusHint;   // up to 20
  std::array<KeyEntry, kKeySlots> SysopKeys;
  std::array<KeyEntry, kKeySlots> UserKeys;
  bool SysopKeysOn = false;
  bool UserKeysOn = false;

  // Text screens (show_file).
  bool CodesEnabled = true;
};

}  // namespace kit
