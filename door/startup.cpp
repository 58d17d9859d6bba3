#include "door/startup.h"

#include "common/dates.h"
#include "common/exit.h"
#include "common/pstring.h"
#include "common/ra_files.h"
#include "common/strings.h"
#include "door/menu.h"
#include "door/node_report.h"
#include "door/sysop.h"
#include "door/termination.h"
#include "doorkit/door_kit.h"
#include "host/console.h"
#include "host/errors.h"
#include "host/files.h"
#include "host/paths.h"

namespace door {

std::string SubscriptionLengthText(const Door& d) {
  const auto& params = d.Options.Params;
  if (params.empty() || params[0].empty()) return "365";
  return params[0].substr(0, 8);
}

namespace {

// The decimal parser's reading of a length: leading blanks, a sign, '$' hexadecimal; nullopt
// for a text that is not a number. At most 8 characters: no overflow.
std::optional<int64_t> LengthNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return std::nullopt;  // no digits
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + digit;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<int16_t> SubscriptionDays(std::string_view text) {
  const int64_t value = LengthNumber(text).value_or(0);  // not a number: 0
  if (value < 0 || value > 32767) return std::nullopt;
  return static_cast<int16_t>(value);
}

bool SubscriptionLengthIsNumber(std::string_view text) { return LengthNumber(text).has_value(); }

namespace {

// The kit's name of a file in the chosen drop folder (the folder with one backslash, then the
// name), as a host path; nullopt when it maps to nothing.
std::optional<std::string> DropFileHost(const host::Env& env, const kit::DropChoice& drop,
                                        const std::string& name) {
  auto mapped = host::DosToHostPath(kit::InDir(drop.Dir, name), env);
  if (!mapped || mapped->empty()) return std::nullopt;
  return mapped;
}

}  // namespace

std::vector<std::string> CallerPortValues(const host::Env& env, const kit::DropChoice& drop) {
  auto value = [&](int n) { return env.Get("QVL_COM" + std::to_string(n)).value_or(""); };
  std::vector<std::string> all = {value(1), value(2), value(3), value(4)};
  if (drop.Kind != kit::DropKind::kDorinfo) {
    if (!drop.Bytes) return all;
    const kit::DropCaller c = kit::ParseDropCaller(drop.Kind, *drop.Bytes);
    if (c.LocalMode) return {};
    return {kit::CallerPortSetting(env, c.ComPort, c.LineValue).Value};
  }
  try {
    const auto path = drop.File.empty()
                          ? DropFileHost(env, drop, std::string("dorinfo") + drop.NodeChar + ".def")
                          : std::optional<std::string>(drop.File);
    if (!path) return all;
    const auto lines = kit::ReadDorinfo(*path);
    for (int n = 1; n <= 4; ++n) {
      if (lines[3] == "COM" + std::to_string(n)) return {value(n)};
    }
    return {};
  } catch (const host::FileError&) {
    return all;
  }
}

void Note(Door& d, const std::string& line, bool final) {
  const bool headless = d.Kit.Console.Headless();
  kit::ConsoleLine(d.Kit, line, final || headless);  // headless: on standard error at once
  if (!headless && d.ErrorLine) d.ErrorLine(line);
}

bool FlagOptionOn(const Door& d) {
  const auto& params = d.Options.Params;
  return params.size() >= 2 && params[1] == "ON";
}

void ReadDoorConfig(Door& d) {
  const qvl::SystemConfig cfg = qvl::ReadSystemConfig(d.Kit.Env);
  if (!cfg.Found) Note(d, "qvldoor: " + qvl::ConfigNotFoundLine());
  d.State.UserFileDir1 = cfg.UserFileDir1;
  d.State.UserFileDir2 = cfg.UserFileDir2;
  d.State.SystemName = cfg.SystemName;
}

void ReadLoginInfo(Door& d) {
  if (d.Caller) {  // no EXITINFO.BBS: the login is today
    d.State.LoginDate = qvl::DaysToDate(qvl::TodayDays(d.Kit.Clock), 1);
    d.State.UsersRecordNo = d.Caller->UsersRecordNo;
    return;
  }
  const auto path = DropFileHost(d.Kit.Env, d.Drop, "Exitinfo.bbs");
  if (!path) return;
  // A missing file is the kit's to report (code 4); one that is there but cannot be read is a
  // fault, never a login without a date or a record number.
  std::optional<std::string> bytes;
  try {
    bytes = host::ReadWholeFile(*path, kit::kExitInfoSize);
  } catch (const host::FileError& e) {
    if (e.Code() != host::kFileNotFound && e.Code() != host::kPathNotFound) throw;
    return;
  }
  const std::span<const uint8_t> rec(reinterpret_cast<const uint8_t*>(bytes->data()),
                                     bytes->size());
  std::string date = qvl::GetPString(rec, kit::exitinfo::kLoginDate, 8);
  qvl::ReplaceChar(date, '-', '/');
  d.State.LoginDate = date;
  d.State.UsersRecordNo = qvl::GetU16(rec, kit::exitinfo::kUsersRecord);
  constexpr auto kUser = static_cast<size_t>(kit::exitinfo::kUserRecord);
  const qvl::UserFileRecord user =
      qvl::UserRecordFromBytes(rec.subspan(std::min(kUser, rec.size())));
  d.State.ExitInfoPhones = qvl::CallerPhones{user.Phone1(), user.Phone2()};
}

namespace {

bool TakePhones(Door& d, const qvl::CallerPhones& p) {
  if (p.Phone1.empty() && p.Phone2.empty()) return false;
  d.State.Phone1 = p.Phone1;
  d.State.Phone2 = p.Phone2;
  return true;
}

// The caller's USERS.BBS record: the phone numbers, or what stood in the way.
std::optional<qvl::CallerPhones> UsersBbsPhones(Door& d, std::string& why) {
  if (!d.State.UsersRecordNo) {
    why = std::string(d.Drop.Kind == kit::DropKind::kDoor32 ? "DOOR32.SYS" : "DOOR.SYS") +
          " names no user record";
    return std::nullopt;
  }
  qvl::SystemConfig cfg;
  cfg.UserFileDir1 = d.State.UserFileDir1;
  cfg.UserFileDir2 = d.State.UserFileDir2;
  auto file = qvl::OpenUserFile(cfg, d.Kit.Env);
  if (!file) {
    Note(d, "qvldoor: " + qvl::UserFileNotFoundLine(cfg, d.Kit.Env));
    why = "USERS.BBS not found";
    return std::nullopt;
  }
  auto phones = qvl::ReadCallerPhones(*file, *d.State.UsersRecordNo);
  const std::string recordNo = std::to_string(*d.State.UsersRecordNo);
  why = phones ? "USERS.BBS record " + recordNo + " holds none"
               : "USERS.BBS has no record " + recordNo;
  return phones;
}

// DOOR.SYS: the one read for the call, else the one beside the other drop files.
std::optional<qvl::CallerPhones> DoorSysPhones(Door& d) {
  if (d.Caller && d.Drop.Kind == kit::DropKind::kDoorSys)
    return qvl::CallerPhones{d.Caller->Phone1, d.Caller->Phone2};
  const auto found = kit::ExistingDropFile(d.Kit.Env, kit::InDir(d.Drop.Dir, "door.sys"));
  if (!found) return std::nullopt;
  std::string bytes;
  try {
    bytes = kit::ReadCallerDropFile(*found);
  } catch (const host::FileError&) {
    return std::nullopt;
  }
  const kit::DropCaller c = kit::ParseDoorSys(bytes);
  return qvl::CallerPhones{c.Phone1, c.Phone2};
}

}  // namespace

void ReadPhoneCheckSetting(Door& d) {
  const std::string value = d.Kit.Env.Get("QVL_PHONE_CHECK").value_or("");
  d.State.PhoneCheckOff = qvl::SameIgnoringCase(value, "off");
  if (d.State.PhoneCheckOff) d.Kit.State.PanelNote = "Phone Check: Off (QVL_PHONE_CHECK=off)";
}

void ReadCallerPhones(Door& d) {
  std::string why;
  if (auto users = UsersBbsPhones(d, why); users && TakePhones(d, *users)) return;
  std::string reason = why;
  if (d.State.ExitInfoPhones) {
    if (TakePhones(d, *d.State.ExitInfoPhones)) return;
    reason += ", EXITINFO.BBS holds none";
  }
  const auto doorSys = DoorSysPhones(d);
  if (doorSys && TakePhones(d, *doorSys)) return;
  reason += doorSys ? ", DOOR.SYS holds none" : ", no DOOR.SYS";
  d.State.Phone1.clear();
  d.State.Phone2.clear();
  d.State.NoPhoneReason = reason;
}

void InstallSysopKeys(Door& d) {
  auto& table = d.Kit.State.SysopKeys;
  kit::SetKeyEntry(table, 1, 35, [&d] {
    d.State.Ending = "hung up by the sysop";
    HangUp(d);
  });
  kit::SetKeyEntry(table, 2, 36, [&d] { ShellToDos(d); });
  kit::SetKeyEntry(table, 3, 72, [&d] {
    OperationMark mark(d, kOpSysop);
    kit::AdjustTime(d.Kit, 2);
  });
  kit::SetKeyEntry(table, 4, 80, [&d] {
    OperationMark mark(d, kOpSysop);
    kit::TickMinute(d.Kit);
  });
  kit::SetKeyEntry(table, 5, 59, [&d] { ShowKeyHelp(d); });
  kit::SetKeyEntry(table, 6, 60, [&d] { HideKeyHelp(d); });
  kit::SetKeyEntry(table, 7, 46, [&d] { SysopChat(d); });
  d.Kit.State.SysopKeysOn = true;
}

namespace {

// A value from a drop file or the command line, quoted for a console line: its control
// bytes must not act on the console.
std::string Quoted(std::string value) {
  for (char& c : value)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  return "\"" + value + "\"";
}

// A command line the door cannot follow stops it before the caller sees anything.
[[noreturn]] void RefuseCommandLine(Door& d, const std::string& why) {
  const std::string line = "qvldoor: " + why + "; the door does not start";
  Note(d, line, true);
  qvl::Halt(kExitBadCommandLine);
}

// A bad option, or a length outside 0..32767, which never reaches a date.
void CheckCommandLine(Door& d) {
  if (!d.Options.Error.empty()) RefuseCommandLine(d, d.Options.Error);
  const std::string text = SubscriptionLengthText(d);
  if (!SubscriptionDays(text))
    RefuseCommandLine(d, "subscription length " + text + " is outside 0..32767 days");
  // Not a number still means 0 days, as it always has; but a sign-up for 0 days is rarely
  // what the board meant, so the sysop is told.
  if (!SubscriptionLengthIsNumber(text))
    Note(d,
         "qvldoor: subscription length " + Quoted(text) + " is not a number: it counts as 0 days");
}

// A DOOR32.SYS or DOOR.SYS call: the file as read for the choice (read again only when that
// read failed, so its error ends the door).
void LoadDropCaller(Door& d) {
  const kit::DropChoice& drop = d.Drop;
  if (drop.Kind == kit::DropKind::kDorinfo || !drop.Complete) return;
  const std::string bytes = drop.Bytes ? *drop.Bytes : kit::ReadCallerDropFile(drop.File);
  d.Caller = kit::ParseDropCaller(drop.Kind, bytes);
}

// The kit's InitDoor for the drop files chosen; none at all ends the door with code 5.
void InitDrop(Door& d) {
  const kit::DropChoice& drop = d.Drop;
  if (!drop.Complete) {
    Note(d, drop.Missing);
    if (drop.Refused) qvl::Halt(5);
  }
  const int node = drop.NodeGiven ? drop.Node : 0;
  if (d.Caller) {
    kit::InitDoorFrom(d.Kit, drop.Kind, *d.Caller, drop.Dir, node);
  } else {
    kit::InitDoor(d.Kit, drop.NodeChar, drop.Dir, node);
  }
}

// No driver on the caller's port: "none" on purpose ends the door normally; a setting that
// cannot be used is named with its value and the reason (on the console, and on standard
// error too when the console is a terminal, so the board's log has it) and ends with its own
// code.
[[noreturn]] void NoDriver(Door& d) {
  kit::Kit& k = d.Kit;
  kit::LocalWrite(k, "\a");
  kit::ConsoleLine(k, "Warning! Fossil Not Detected!", true);
  if (const auto fault = kit::PortFaultOf(k)) {
    const std::string line = "qvldoor: " + fault->Setting.Source + "=" +
                             Quoted(fault->Setting.Value) + " cannot be used: " + fault->Reason;
    Note(d, line, true);
    d.State.Ending = "the port cannot be used";
    qvl::Halt(kExitBadPort);
  }
  d.State.Ending = "no driver on the port";
  qvl::Halt(0);
}

// The drop file and line that made the call local: "/srv/node1/DORINFO1.DEF line 4 is
// \"COM0\"".
std::string LocalModeSource(const Door& d) {
  const kit::DropChoice& drop = d.Drop;
  std::string text;
  std::string where = drop.File + " line 1";
  if (d.Caller) {
    text = d.Caller->PortText;
  } else {
    where = drop.File + " line 4";
    try {
      text = kit::ReadDorinfo(drop.File)[3];
    } catch (const host::FileError&) {
      return drop.File;
    }
  }
  return where + (text.empty() ? " is empty" : " is " + Quoted(text.substr(0, 40)));
}

// A local call has nobody on the line: without a local console no key can ever come and
// nothing ends the call (local mode has no carrier, time or inactivity check), so the node
// would be held for ever. Such a board is set up wrongly: the door says why and ends.
void CheckLocalConsole(Door& d) {
  if (!d.Kit.State.LocalMode || !d.Kit.Console.Headless()) return;
  Note(d, "qvldoor: a local call needs a local console, and there is none: " + LocalModeSource(d),
       true);
  d.State.Ending = "a local call without a local console";
  qvl::Halt(kExitBadPort);
}

}  // namespace

namespace {

[[noreturn]] void StartAndRun(Door& d) {
  kit::Kit& k = d.Kit;
  {
    OperationMark mark(d, kOpStartup);
    // The exit report is in force before the first file is read, so a fault there is reported.
    k.State.ExitHook = [&d] { TerminationReport(d); };
    // The node the run is for (the command line's, else the file's, else 1), also for a run
    // that ends before InitDoor, so the system log names the real node.
    k.State.Node = d.Drop.Node;
    CheckCommandLine(d);
    LoadDropCaller(d);
    ReadDoorConfig(d);
    ReadLoginInfo(d);
    ReadPhoneCheckSetting(d);
    if (!d.State.PhoneCheckOff) ReadCallerPhones(d);
    d.State.DisclaimerRead = false;
    d.State.RulesRead = false;
    d.State.PhoneMismatch = false;
    InstallSysopKeys(d);
    ReportDoing(d, kDoingStart);
    InitDrop(d);
    CheckLocalConsole(d);
    // The caller of a remote call is not at the sysop's terminal: when it goes away (the
    // sysop closed it) the call goes on, headless.
    if (!k.State.LocalMode) k.Console.GoOnWhenGone();
    if (!kit::InitFossil(k)) NoDriver(d);
    if (!k.State.LocalMode && d.OfferWatch) d.OfferWatch();
    kit::ConsoleLine(k, "");
    kit::SetColor(k, 0, 7, 0);
    k.State.IdleLimit = 2;
    k.State.StatusHint = "F1 = list SysOp Keys";
    k.State.StatusBarOn = true;
    kit::DrawStatusBar(k);
  }
  SubscriptionMenu(d);
}

}  // namespace

void DoorStartup(Door& d) {
  try {
    StartAndRun(d);
  } catch (const host::ConsoleGone&) {
    // In local mode the sysop's terminal went away under a key read: no fault, an ending as
    // on a lost carrier.
    qvl::Halt(kExitConsoleGone);
  }
}

}  // namespace door
