#include "doorkit/drop_init.h"

#include <tuple>

#include "common/dates.h"
#include "common/pstring.h"
#include "common/ra_files.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_files.h"
#include "doorkit/drop_text.h"
#include "doorkit/kit_text.h"

namespace kit {

namespace {

using exitinfo::kUserRecord;

// The EXITINFO image the text screens' codes read, from what the drop file gave.
void FillExitInfo(Kit& k, const DropCaller& c) {
  auto& rec = k.State.ExitInfo;
  rec.fill(0);
  qvl::PutPString(rec, kUserRecord + qvl::kUserNameOffset, qvl::kUserNameMax, c.UserName);
  qvl::PutPString(rec, kUserRecord + qvl::kPhone1Offset, qvl::kPhoneMax, c.Phone1);
  qvl::PutPString(rec, kUserRecord + qvl::kPhone2Offset, qvl::kPhoneMax, c.Phone2);
  qvl::PutU16(rec, kUserRecord + qvl::kSecurityOffset, c.Security);
  qvl::PutU16(rec, exitinfo::kScreenLength, c.PageLength);
  std::string today = qvl::DaysToDate(qvl::TodayDays(k.Clock), 1);
  for (char& ch : today)
    if (ch == '/') ch = '-';
  qvl::PutPString(rec, exitinfo::kLoginDate, 8, today);
  qvl::PutI16(rec, exitinfo::kTimeLimit, c.TimeLeft);
  qvl::PutU16(rec, exitinfo::kUsersRecord, c.UsersRecordNo.value_or(0));
}

}  // namespace

void InitDoorFrom(Kit& k, DropKind kind, const DropCaller& c, std::string_view dropPath, int node) {
  KitState& s = k.State;
  s.Drop = kind;
  s.DropPath = dropPath.empty() ? std::string() : CheckDir(k, dropPath).substr(0, 255);
  s.ExitInfoPath.clear();
  s.QuickFormat = false;
  s.Node = node != 0 ? node : (c.Node != 0 ? c.Node : 1);
  if (auto ch = NodeCharFor(s.Node)) s.NodeChar = *ch;

  FillExitInfo(k, c);
  for (auto& text : s.FlagText) text = FlagBitsText(0);
  if (c.PageLength > 0) s.PageLength = c.PageLength;

  s.BbsName.clear();
  std::tie(s.SysopFirst, s.SysopLast) = SplitName(c.SysopName);
  s.SysopName = c.SysopName;
  s.LocalMode = c.LocalMode;
  s.ComPort = c.ComPort;
  s.DropLine = c.LineValue;
  s.BaudText = c.BaudText.substr(0, 35);
  s.UserFirst = c.UserFirst;
  s.UserLast = c.UserLast;
  s.UserName = c.UserName;
  s.UserCity = c.UserCity;
  s.Graphics = c.Graphics;
  s.Security = c.Security;
  s.TimeLeft = c.TimeLeft;

  if (k.Hooks.ShowCallerInfo) k.Hooks.ShowCallerInfo(k);
  if (s.StatusBarOn && k.Hooks.DrawStatusBar) k.Hooks.DrawStatusBar(k);
}

}  // namespace kit
