#include "door/startup.h"

#include "common/exit.h"
#include "common/pstring.h"
#include "common/ra_files.h"
#include "common/strings.h"
#include "door/menu.h"
#include "door/sysop.h"
#include "door/termination.h"
#include "doorkit/drop_files.h"
#include "doorkit/fossil.h"
#include "doorkit/key_tables.h"
#include "doorkit/output.h"
#include "doorkit/status_bar.h"
#include "doorkit/time_keeping.h"
#include "host/errors.h"
#include "host/files.h"

namespace door {

std::string SubscriptionLengthText(const Door& d) {
  if (d.Params.empty() || d.Params[0].empty()) return "365";
  return d.Params[0].substr(0, 8);
}

std::optional<int16_t> SubscriptionDays(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return 0;  // no digits: not a number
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
      return 0;  // not a number
    }
    value = value * (hex ? 16 : 10) + digit;  // at most 8 characters: no overflow
  }
  if (negative) value = -value;
  if (value < 0 || value > 32767) return std::nullopt;
  return static_cast<int16_t>(value);
}

std::vector<std::string> CallerPortValues(const host::Env& env) {
  auto value = [&](int n) { return env.Get("QVL_COM" + std::to_string(n)).value_or(""); };
  try {
    const auto lines = kit::ReadDorinfo("dorinfo1.def");
    for (int n = 1; n <= 4; ++n) {
      if (lines[3] == "COM" + std::to_string(n)) return {value(n)};
    }
    return {};
  } catch (const host::FileError&) {
    return {value(1), value(2), value(3), value(4)};
  }
}

bool FlagOptionOn(const Door& d) { return d.Params.size() >= 2 && d.Params[1] == "ON"; }

void ReadDoorConfig(Door& d) {
  const qvl::SystemConfig cfg = qvl::ReadSystemConfig(d.Kit.Env);
  d.State.UserFileDir1 = cfg.UserFileDir1;
  d.State.UserFileDir2 = cfg.UserFileDir2;
  d.State.SystemName = cfg.SystemName;
}

void ReadLoginInfo(Door& d) {
  const auto bytes = host::TryReadWholeFile("Exitinfo.bbs", kit::kExitInfoSize);
  if (!bytes) return;
  const std::span<const uint8_t> rec(reinterpret_cast<const uint8_t*>(bytes->data()),
                                     bytes->size());
  std::string date = qvl::GetPString(rec, kit::exitinfo::kLoginDate, 8);
  qvl::ReplaceChar(date, '-', '/');
  d.State.StartDate = date;
  d.State.UsersRecordNo = qvl::GetU16(rec, kit::exitinfo::kUsersRecord);
}

void ReadCallerPhones(Door& d) {
  qvl::SystemConfig cfg;
  cfg.UserFileDir1 = d.State.UserFileDir1;
  cfg.UserFileDir2 = d.State.UserFileDir2;
  const qvl::CallerPhones phones = qvl::ReadCallerPhones(cfg, d.Kit.Env, d.State.UsersRecordNo);
  d.State.Phone1 = phones.Phone1;
  d.State.Phone2 = phones.Phone2;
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

// A length outside 0..32767 never reaches a date: the door stops before the caller sees
// anything.
void CheckSubscriptionLength(Door& d) {
  const std::string text = SubscriptionLengthText(d);
  if (SubscriptionDays(text)) return;
  const std::string line =
      "qvldoor: subscription length " + text + " is outside 0..32767 days; the door does not start";
  kit::ConsoleLine(d.Kit, line, true);
  if (d.ErrorLine && !d.Kit.Console.Headless()) d.ErrorLine(line);
  qvl::Halt(kExitBadLength);
}

}  // namespace

void DoorStartup(Door& d) {
  kit::Kit& k = d.Kit;
  {
    OperationMark mark(d, kOpStartup);
    CheckSubscriptionLength(d);
    ReadDoorConfig(d);
    ReadLoginInfo(d);
    ReadCallerPhones(d);
    d.State.DisclaimerRead = false;
    d.State.RulesRead = false;
    d.State.PhoneMismatch = false;
    k.State.ExitHook = [&d] { TerminationReport(d); };
    InstallSysopKeys(d);
    kit::InitDoor(k, k.State.NodeChar, "");
    if (!kit::InitFossil(k)) {
      kit::LocalWrite(k, "\a");
      kit::ConsoleLine(k, "Warning! Fossil Not Detected!", true);
      d.State.Ending = "no driver on the port";
      qvl::Halt(0);
    }
    kit::ConsoleLine(k, "");
    kit::SetColor(k, 0, 7, 0);
    d.State.SysopPageName = k.State.SysopFirst;
    k.State.IdleLimit = 2;
    k.State.StatusHint = "F1 = list SysOp Keys";
    k.State.StatusBarOn = true;
    kit::DrawStatusBar(k);
  }
  SubscriptionMenu(d);
}

}  // namespace door
