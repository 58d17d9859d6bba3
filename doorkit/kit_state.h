// The door kit's state: one record for the whole run, shared by the kit and the door.
// Field names and start-up values follow the kit's documentation; KitDefaults() gives them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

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

struct KitState {
  // Drop files and start-up.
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
  int16_t TimeLeft = 0;
  std::array<std::string, 4> FlagText;
  uint8_t PageLength = 24;
  // When this run of the door started (the status bar's second page), not the login.
  std::string RunStartDate;
  std::string RunStartTime;
  // A line of the door's own at the foot of the caller information panel (empty: none).
  std::string PanelNote;
  std::function<void()> ExitHook = [] {};
  bool KeepFossil = false;

  // Serial link.
  bool OutBuffered = false;
  bool FossilPresent = false;
  std::array<uint16_t, 4> LineStatus{};

  // Caller input and output.
  uint16_t LastMinuteStamp = 0;
  uint8_t IdleLimit = 5;
  uint8_t IdleLeft = 0;
  bool WaitingForKey = false;
  uint8_t CurBack = 0, CurFore = 15, CurBlink = 0;
  bool LocalEcho = true;
  std::set<char> AbortKeys{'\0'};
  bool AbortEnabled = false;
  bool Aborted = false;
  char PendingKey = 0;
  bool SwallowAbortKey = false;
  bool ExtendedKey = false;
  bool LastKeyLocal = false;
  // An abortable page of output is being shown: Print and PrintLn watch for abort keys
  // (text screens always do). See kit::AbortablePage.
  bool PageAbortable = false;
  // Keys the abort watch read from the local keyboard ahead of the next key read, as the
  // keyboard gave them (an extended key as 0 and its scan code); key reads take them first.
  std::string LocalKeysAhead;
  std::string InputBuffer;
  std::string WrapText;
  bool AllowCtrlInput = false;

  // Status bar and key tables.
  bool StatusBarOn = false;
  std::string StatusLine1;  // up to 78
  std::string StatusLine2;  // up to 78
  std::string StatusHint;   // up to 20
  std::array<KeyEntry, kKeySlots> SysopKeys;
  std::array<KeyEntry, kKeySlots> UserKeys;
  bool SysopKeysOn = false;
  bool UserKeysOn = false;

  // Text display.
  bool CodesEnabled = true;
};

}  // namespace kit
