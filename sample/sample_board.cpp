#include "sample/sample_board.h"

#include "common/dates.h"
#include "common/pstring.h"
#include "host/files.h"

namespace qvl::sample {
namespace {

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string TodayText(const host::LocalTime& t) {
  return FormatDate(static_cast<uint16_t>(t.day), static_cast<uint16_t>(t.month),
                    static_cast<uint16_t>(t.year), 1);
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

void MakeDirs(const std::string& path) {
  // Each level of the path; an existing directory is fine.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (!host::FileExists(part)) host::MakeDirectory(part);
    }
  }
}

}  // namespace

std::vector<BoardUser> SampleUsers() {
  return {
      {"Sam Sysop", "555-100-0001", "555-100-0002", 255, {0xFF, 0x00, 0x00, 0x00}},
      {"John Smith", "312-555-0147", "312-555-0199", 50, {0x01, 0x00, 0x00, 0x00}},
      {"Mary Jones", "217-555-0123", "", 30, {0x81, 0x02, 0x00, 0x00}},
      {"Peter O'brien", "415-555-0168", "415-555-0100", 20, {0x00, 0x00, 0x04, 0x00}},
      {"Alice Walker", "217-555-0175", "217-555-0180", 30, {0x80, 0x00, 0x00, 0x01}},
      {"Bob Miller", "618-555-0111", "", 5, {0x00, 0x10, 0x00, 0x00}},
  };
}

std::vector<SubscriptionRecord> SampleSubscriptions(const host::LocalTime& today) {
  const std::string t = TodayText(today);
  auto rec = [&](const std::string& name, uint16_t userNo, uint16_t sec, int16_t ago, int16_t days,
                 bool dashes = false) {
    SubscriptionRecord r;
    r.SubscriberName = name;
    r.UsersRecordNo = userNo;
    r.SignupSecurity = sec;
    r.SubscriptionStart = AddDaysToDate(t, 1, static_cast<int16_t>(-ago));
    r.SubscriptionEnd = AddDaysToDate(r.SubscriptionStart, 1, days);
    r.SubscriptionDays = days;
    if (dashes)
      for (char& c : r.SubscriptionStart)
        if (c == '/') c = '-';
    return r;
  };
  return {
      rec("JOHN SMITH", 1, 50, 400, 365),          // ran out 35 days ago
      rec("Mary Jones", 2, 30, 30, 365),           // running
      rec("Peter O'brien", 3, 20, 100, 90, true),  // ran out; start stored with '-'
      rec("Bob Miller", 5, 5, 365, 365),           // runs out today
      rec("Sam Sysop", 0, 255, 10, 30),            // running
  };
}

std::vector<uint8_t> MakeConfigRa(const std::string& userFileDir1, const std::string& userFileDir2,
                                  const std::string& systemName) {
  std::vector<uint8_t> b(kConfigReadMax, 0);
  PutPString(b, kUserFileDir1Offset, kConfigPathMax, userFileDir1);
  PutPString(b, kUserFileDir2Offset, kConfigPathMax, userFileDir2);
  PutPString(b, kSystemNameOffset, 30, systemName);
  return b;
}

UserFileRecord MakeUserRecord(const BoardUser& user) {
  UserFileRecord r;
  r.SetName(user.Name);
  r.SetPhone1(user.Phone1);
  r.SetPhone2(user.Phone2);
  r.SetUserFlags(user.UserFlags);
  r.SetSecurityLevel(user.SecurityLevel);
  PutPString(r.raw, 36, 25, "Springfield, IL");  // location, as the board keeps it
  PutU16(r.raw, 148, 24);                        // screen length
  return r;
}

std::vector<uint8_t> MakeUsersBbs(const std::vector<BoardUser>& users) {
  std::vector<uint8_t> out;
  for (const BoardUser& u : users) {
    UserFileRecord r = MakeUserRecord(u);
    out.insert(out.end(), r.raw.begin(), r.raw.end());
  }
  return out;
}

std::vector<uint8_t> MakeUserData(const std::vector<SubscriptionRecord>& recs) {
  std::vector<uint8_t> out;
  for (const SubscriptionRecord& r : recs) {
    SubscriptionBytes b = EncodeSubscription(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::string MakeDorinfo(const DorinfoFields& f) {
  const std::string lines[12] = {f.BbsName, f.SysopFirst, f.SysopLast, f.Port,
                                 f.Baud,    " 0",         f.UserFirst, f.UserLast,
                                 f.City,    f.Graphics,   f.Security,  f.TimeLeft};
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

DorinfoFields RemoteDorinfo(int port) {
  DorinfoFields f;
  f.Port = "COM" + std::to_string(port);
  f.Baud = "19200 BAUD,N,8,1";
  return f;
}

std::vector<uint8_t> MakeExitInfo(const UserFileRecord& user, uint16_t recordNo,
                                  const host::LocalTime& login, uint16_t timeLimit) {
  std::vector<uint8_t> b(476, 0);
  PutU16(b, 0, 0);  // line speed: local
  std::copy(user.raw.begin(), user.raw.end(), b.begin() + 241);
  PutPString(b, 420, 5, Two(login.hour) + ":" + Two(login.minute));
  std::string date = TodayText(login);
  for (char& c : date)
    if (c == '/') c = '-';
  PutPString(b, 426, 8, date);  // the board writes the login date as MM-DD-YY
  PutU16(b, 435, timeLimit);
  PutU16(b, 445, recordNo);
  PutPString(b, 453, 5, Two(login.hour) + ":" + Two(login.minute));
  return b;
}

std::string MakeTextScreen(const std::string& name, bool ansi) {
  // Ctrl-F A: the caller's name; Ctrl-K J: today's date; Ctrl-K O: minutes left.
  const std::string hello = std::string("Hello \x06") + "A, today is \x0BJ.\r\n";
  const std::string left = std::string("You have \x0BO minutes left.\r\n");
  std::string body;
  if (name == "DISCLAIM") {
    body =
        "This board offers subscriptions as they are. The sysop may end a\r\n"
        "subscription that breaks the rules. Your phone number is checked\r\n"
        "against the one you gave when you first called.\r\n";
  } else {
    body =
        "1. Be polite in the message areas.\r\n"
        "2. One account per caller.\r\n"
        "3. A subscription runs for the days you signed up for.\r\n";
  }
  // Ctrl-A: the screen stays until the caller presses Enter (the menu clears it).
  const std::string more = "\r\nPress [Enter] to return to the menu \x01\r\n";
  if (!ansi) return name + "\r\n\r\n" + hello + body + left + more;
  return "\x1b[2J\x1b[1;33;44m " + name + " \x1b[0m\r\n\r\n\x1b[0;36m" + hello + "\x1b[0;37m" +
         body + "\x1b[1;32m" + left + "\x1b[0m" + more;
}

BoardLayout WriteSampleBoard(const std::string& root, const host::LocalTime& today,
                             const DorinfoFields& dorinfo, const std::string& basePath) {
  BoardLayout l;
  l.Root = root;
  l.SystemDir = root + "/RA";
  l.NodeDir = root + "/NODE1";
  MakeDirs(l.SystemDir);
  MakeDirs(l.NodeDir);
  const auto users = SampleUsers();
  host::WriteFileAtomic(l.SystemDir + "/CONFIG.RA",
                        Bytes(MakeConfigRa("C:\\RA\\", "", "Sample Board")));
  host::WriteFileAtomic(l.SystemDir + "/USERS.BBS", Bytes(MakeUsersBbs(users)));
  const std::string& node = l.NodeDir;
  host::WriteFileAtomic(node + "/DORINFO1.DEF", MakeDorinfo(dorinfo));
  host::WriteFileAtomic(
      node + "/EXITINFO.BBS",
      Bytes(MakeExitInfo(MakeUserRecord(users[kSampleCaller]), kSampleCaller, today)));
  for (const char* name : {"DISCLAIM", "REGS"}) {
    host::WriteFileAtomic(node + "/" + name + ".ASC", MakeTextScreen(name, false));
    host::WriteFileAtomic(node + "/" + name + ".ANS", MakeTextScreen(name, true));
  }
  host::WriteFileAtomic(node + "/UserData.Dat", Bytes(MakeUserData(SampleSubscriptions(today))));
  l.Env = {{"QVL_DRIVE_C", root}, {"PATH", l.SystemDir + (basePath.empty() ? "" : ":" + basePath)}};
  return l;
}

}  // namespace qvl::sample
