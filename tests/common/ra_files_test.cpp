#include "common/ra_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/fake/map_env.h"
#include "tests/support/board.h"
#include "tests/support/file_error.h"

namespace {

using qvl::sample::BoardUser;
using qvltest::FileErrorCode;
using qvltest::TempDir;

std::vector<BoardUser> Users() {
  return {
      {"Sam Sysop", "555-100-0001", "", 255, {}},
      {"John smith", "111", "", 40, {0x01, 0, 0, 0}},
      {"John Smith", "312-555-0147", "312-555-0199", 5, {0x81, 0, 0, 0}},
      {"Mary Jones", "217-555-0123", "", 30, {0x00, 0, 0, 0}},
  };
}

TEST(SystemConfig, CurrentDirectoryFirstThenPathEntries) {
  TempDir t;
  qvltest::WriteConfigRa(t.File("sys/Config.Ra"), "C:\\RA\\", "D:\\BACKUP\\", "Path Board");
  t.MakeDir("node/config.ra");  // a directory of that name does not count
  t.MakeDir("empty");
  qvltest::CwdGuard cwd(t.File("node"));
  host::MapEnv env({{"PATH", t.File("empty") + ":" + t.File("sys")}});
  qvl::SystemConfig c = qvl::ReadSystemConfig(env);
  EXPECT_TRUE(c.Found);
  EXPECT_EQ(c.Path, t.File("sys/Config.Ra"));
  EXPECT_EQ(c.UserFileDir1, "C:\\RA\\");
  EXPECT_EQ(c.UserFileDir2, "D:\\BACKUP\\");
  EXPECT_EQ(c.SystemName, "Path Board");

  std::filesystem::remove(t.File("node/config.ra"));
  qvltest::WriteConfigRa(t.File("node/Config.RA"), "X\\", "", "Here");
  EXPECT_EQ(qvl::ReadSystemConfig(env).SystemName, "Here");  // current directory wins

  TempDir none;
  qvltest::CwdGuard cwd2(none.Path());
  qvl::SystemConfig missing = qvl::ReadSystemConfig(
      host::MapEnv(std::map<std::string, std::string>{{"PATH", "/nonexistent"}}));
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.UserFileDir1, "");
}

TEST(SystemConfig, DriveEntriesOnPathAndShortFiles) {
  TempDir t;
  qvltest::WriteConfigRa(t.File("c/RA/CONFIG.RA"), "C:\\RA\\", "", "Drive Board");
  TempDir elsewhere;
  qvltest::CwdGuard cwd(elsewhere.Path());
  host::MapEnv env({{"PATH", "/usr/bin;C:\\RA"}, {"QVL_DRIVE_C", t.File("c")}});
  EXPECT_EQ(qvl::ReadSystemConfig(env).SystemName, "Drive Board");
  env.Set("PATH", "C:");
  qvltest::WriteConfigRa(t.File("c/config.ra"), "", "", "Root");
  EXPECT_EQ(qvl::ReadSystemConfig(env).SystemName, "Root");  // "C:" + name, no backslash

  // A file that ends inside a field: the field takes the bytes that are there.
  auto full = qvl::sample::MakeConfigRa("C:\\RA\\BOARD\\", "C:\\TWO\\", "Name");
  std::vector<uint8_t> cut(full.begin(), full.begin() + 995 + 1 + 5);
  qvl::SystemConfig c = qvl::ParseSystemConfig(cut);
  EXPECT_EQ(c.UserFileDir1, "C:\\RA");
  EXPECT_EQ(c.UserFileDir2, "");
  EXPECT_EQ(c.SystemName, "");
  EXPECT_TRUE(c.UserFileDir1Cut);
  EXPECT_FALSE(qvl::ParseSystemConfig(full).UserFileDir1Cut);
  full[995] = 250;  // damaged length byte: cut to the field's 60 characters
  EXPECT_EQ(qvl::ParseSystemConfig(full).UserFileDir1.size(), 60u);
  EXPECT_FALSE(qvl::ParseSystemConfig(full).UserFileDir1Cut);
  EXPECT_EQ(qvl::ParseSystemConfig({}).UserFileDir1, "");
  EXPECT_TRUE(qvl::ParseSystemConfig({}).UserFileDir1Cut);
}

TEST(UserFile, RecordAccessorsKeepEveryOtherByte) {
  qvl::UserFileRecord r;
  for (size_t i = 0; i < r.raw.size(); ++i) r.raw[i] = static_cast<uint8_t>(i * 7);
  auto before = r.raw;
  r.SetSecurityLevel(10);
  r.SetFlag(8, true);
  r.SetFlag(33, true);  // outside 1..32: nothing
  EXPECT_EQ(r.SecurityLevel(), 10);
  EXPECT_TRUE(r.Flag(8));
  for (size_t i = 0; i < r.raw.size(); ++i)
    if (i != 132 && i != 133 && i != 120) {
      EXPECT_EQ(r.raw[i], before[i]) << i;
    }
  r.raw[0] = 200;  // damaged name length: cut to 35
  EXPECT_EQ(r.Name().size(), 35u);
}

struct Board {
  TempDir t;
  qvl::SystemConfig cfg;
  host::MapEnv env;
  explicit Board(bool inDir2 = false) {
    qvltest::WriteUsersBbs(t.File(inDir2 ? "c/RA2/USERS.BBS" : "c/RA/USERS.BBS"), Users());
    t.MakeDir("c/RA");
    cfg.UserFileDir1 = "C:\\RA\\";
    cfg.UserFileDir2 = "C:\\RA2\\";
    env.Set("QVL_DRIVE_C", t.File("c"));
  }
  std::vector<qvl::UserFileRecord> Read() {
    return qvltest::ReadUsersBbs(t.File("c/RA/USERS.BBS"));
  }
};

TEST(UserFile, DoorAndEditorLookups) {
  Board b;
  auto phones = qvl::ReadCallerPhones(b.cfg, b.env, 2);
  EXPECT_EQ(phones.Phone1, "312-555-0147");
  EXPECT_EQ(phones.Phone2, "312-555-0199");
  EXPECT_EQ(qvl::ReadCallerPhones(b.cfg, b.env, 9).Phone1, "");    // no such record
  EXPECT_EQ(qvl::FindUsersRecord(b.cfg, b.env, "John Smith"), 2);  // exact, past "John smith"
  EXPECT_EQ(qvl::FindUsersRecord(b.cfg, b.env, "JOHN SMITH"), 1);  // else the first of any case
  EXPECT_EQ(qvl::FindUsersRecord(b.cfg, b.env, "John Smyth"), std::nullopt);

  Board second(true);  // only in the second directory: door and editor use it
  EXPECT_EQ(qvl::FindUsersRecord(second.cfg, second.env, "Mary Jones"), 3);
  std::string name = "MARY JONES";
  EXPECT_EQ(FileErrorCode([&] { qvl::FindExpiredUser(second.cfg, second.env, name); }), 2);

  qvl::SystemConfig noSlash = b.cfg;
  noSlash.UserFileDir1 = "C:\\RA";  // becomes C:\RAUsers.BBS
  noSlash.UserFileDir2 = "";
  EXPECT_FALSE(qvl::OpenUserFile(noSlash, b.env));
  qvltest::WriteUsersBbs(b.t.File("c/RAUsers.BBS"), Users());
  EXPECT_TRUE(qvl::OpenUserFile(noSlash, b.env));
}

TEST(UserFile, AnalyzerFindsCapitalisedNameAndSetsLevelTen) {
  Board b;
  std::string name = "JOHN SMITH";
  auto found = qvl::FindExpiredUser(b.cfg, b.env, name);
  EXPECT_EQ(name, "John Smith");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->RecordNo, 2);  // not the "John smith" of record 1
  EXPECT_EQ(found->Record.SecurityLevel(), 5);

  // Another node changes the record between the search and the write: that change stays.
  auto users = b.Read();
  {
    auto f = host::RecordFile::Open(b.t.File("c/RA/USERS.BBS"), qvl::kUserRecordSize);
    qvl::UserFileRecord r = users[2];
    r.SetPhone1("999-999-9999");
    f.Write(2, r.raw);
  }
  qvl::SetExpiredSecurity(b.cfg, b.env, *found);
  users = b.Read();
  EXPECT_EQ(users[2].SecurityLevel(), 5);  // lower than 10: expiry never raises it
  EXPECT_EQ(users[2].Phone1(), "999-999-9999");
  EXPECT_EQ(users[1].SecurityLevel(), 40);

  std::string nobody = "nobody";
  EXPECT_FALSE(qvl::FindExpiredUser(b.cfg, b.env, nobody));
  qvltest::WriteUsersBbs(b.t.File("c/RA/USERS.BBS"), {});
  EXPECT_EQ(FileErrorCode([&] { qvl::FindExpiredUser(b.cfg, b.env, nobody); }), 100);
  qvl::SystemConfig unmapped = b.cfg;
  unmapped.UserFileDir1 = "Q:\\RA\\";
  EXPECT_EQ(FileErrorCode([&] { qvl::FindExpiredUser(unmapped, b.env, nobody); }), 2);
}

TEST(UserFile, SetUserFileFlag) {
  struct Case {
    const char* name;
    int flag, action;
    int result;
    std::vector<uint8_t> flagsA;  // byte 120 of each record afterwards
  } cases[] = {
      {"John Smith", 8, 1, 0, {0x00, 0x81, 0x81, 0x00}},  // first match only: "John smith"
      {"JOHN SMITH", 8, 2, 0, {0x00, 0x01, 0x81, 0x00}},
      {"mary jones", 1, 1, 0, {0x00, 0x01, 0x81, 0x01}},
      {"john smith", 1, 1, 0, {0x00, 0x01, 0x81, 0x00}},  // already set: unchanged
      {"all", 8, 1, 0, {0x80, 0x81, 0x81, 0x80}},
      {"Nobody", 8, 1, 1, {0x00, 0x01, 0x81, 0x00}},
      {"John Smith", 40, 1, 0, {0x00, 0x01, 0x81, 0x00}},  // no such flag
  };
  for (const Case& c : cases) {
    Board b;
    EXPECT_EQ(qvl::SetUserFileFlag("C:\\RA\\", c.name, c.flag, c.action, b.env), c.result)
        << c.name;
    auto users = b.Read();
    ASSERT_EQ(users.size(), 4u);
    for (size_t i = 0; i < users.size(); ++i)
      EXPECT_EQ(users[i].raw[120], c.flagsA[i]) << c.name << " record " << i;
  }
  Board b;
  EXPECT_EQ(qvl::SetUserFileFlag("C:\\NONE\\", "all", 8, 1, b.env), 2);
  qvltest::WriteUsersBbs(b.t.File("c/RA/USERS.BBS"), {});
  EXPECT_EQ(qvl::SetUserFileFlag("C:\\RA\\", "ALL", 8, 1, b.env), 1);
  TempDir here;
  qvltest::CwdGuard cwd(here.Path());
  qvltest::WriteUsersBbs(here.File("Users.Bbs"), Users());
  EXPECT_EQ(qvl::SetUserFileFlag("", "Mary Jones", 8, 1, b.env), 0);  // empty dir: current
}

}  // namespace
