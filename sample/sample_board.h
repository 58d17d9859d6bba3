// The bundled sample board: a complete small board tree for trying the programs and for
// the end-to-end tests, written with the suite's own record code. The date is a parameter
// so the tree is the same for a given day.
//
//   ROOT/RA/CONFIG.RA        system directory (put it on PATH); UserFileDir1 = C:\RA\ (drive C: =
//   ROOT) ROOT/RA/USERS.BBS        six users ROOT/NODE1/              the node directory the door,
//   editor and analyzer run in:
//     DORINFO1.DEF, EXITINFO.BBS (476 bytes, caller = user 4 "Alice Walker", logged in today),
//     DISCLAIM.ASC/.ANS, REGS.ASC/.ANS, UserData.Dat (five subscriptions, three run out)
//
// Drive C: is the board root: QVL_DRIVE_C=ROOT.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/ra_files.h"
#include "common/subscription_file.h"
#include "host/clock.h"

namespace qvl::sample {

struct BoardUser {
  std::string Name;  // as the board stores it, capital initials
  std::string Phone1;
  std::string Phone2;
  uint16_t SecurityLevel = 0;
  std::array<uint8_t, 4> UserFlags{};
};

// The DORINFOn.DEF lines (the file has 12 lines, CR LF each).
struct DorinfoFields {
  std::string BbsName = "Sample Board";
  std::string SysopFirst = "SAM";
  std::string SysopLast = "SYSOP";
  std::string Port = "COM0";  // COM0 local, COM1..COM4 remote
  std::string Baud = "0 BAUD,N,8,1";
  std::string UserFirst = "ALICE";
  std::string UserLast = "WALKER";
  std::string City = "Springfield, IL";
  std::string Graphics = "1";
  std::string Security = "30";
  std::string TimeLeft = "60";
};

struct BoardLayout {
  std::string Root;       // host directory; drive C: of the board
  std::string SystemDir;  // ROOT/RA: CONFIG.RA and USERS.BBS
  std::string NodeDir;    // ROOT/NODE1
  // The environment a sysop would set: QVL_DRIVE_C=ROOT and PATH with SystemDir in front
  // (of `basePath`).
  std::vector<std::pair<std::string, std::string>> Env;
};

// Caller in the sample drop files: index into SampleUsers().
constexpr uint16_t kSampleCaller = 4;

std::vector<BoardUser> SampleUsers();
// Subscriptions relative to `today`: some run out, some not, one with '-' separators.
std::vector<SubscriptionRecord> SampleSubscriptions(const host::LocalTime& today);

// CONFIG.RA of kConfigReadMax bytes holding the three fields.
std::vector<uint8_t> MakeConfigRa(const std::string& userFileDir1, const std::string& userFileDir2,
                                  const std::string& systemName);
UserFileRecord MakeUserRecord(const BoardUser& user);
std::vector<uint8_t> MakeUsersBbs(const std::vector<BoardUser>& users);
std::vector<uint8_t> MakeUserData(const std::vector<SubscriptionRecord>& recs);
std::string MakeDorinfo(const DorinfoFields& fields);
// A remote variant of the sample drop file: the caller on COM<port> at 19200 baud.
DorinfoFields RemoteDorinfo(int port = 1);
// 476-byte EXITINFO.BBS: the user's record at 241, login date MM-DD-YY at 426, login time
// at 420, time limit at 435, record number at 445.
std::vector<uint8_t> MakeExitInfo(const UserFileRecord& user, uint16_t recordNo,
                                  const host::LocalTime& login, uint16_t timeLimit = 60);
// The text screens: name "DISCLAIM" or "REGS", ansi selects the .ANS form.
std::string MakeTextScreen(const std::string& name, bool ansi);

// Writes the whole tree under `root` (created when missing), NODE1's DORINFO1.DEF from
// `dorinfo` (a local call by default; RemoteDorinfo() for a remote one). `basePath` is the
// PATH to put the system directory in front of.
BoardLayout WriteSampleBoard(const std::string& root, const host::LocalTime& today,
                             const DorinfoFields& dorinfo = DorinfoFields{},
                             const std::string& basePath = "/usr/bin:/bin");

}  // namespace qvl::sample
