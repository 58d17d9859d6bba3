#include <gtest/gtest.h>

#include <filesystem>

#include "common/exit.h"
#include "common/pstring.h"
#include "doorkit/drop_files.h"
#include "host/errors.h"
#include "tests/doorkit/kit_fixture.h"

using namespace kit1test;

namespace {

int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const qvl::ProgramExit& e) {
    return e.code;
  } catch (const host::FileError& e) {
    return e.Code();
  }
  return -1;
}

struct DropDir {
  qvltest::TempDir dir;
  std::string Exit() const { return dir.File("EXITINFO.BBS"); }
  std::vector<uint8_t> ExitBytes() const { return AsBytes(dir.Read("EXITINFO.BBS")); }
  void WriteExit(const std::vector<uint8_t>& rec) const { dir.Write("EXITINFO.BBS", AsText(rec)); }
  void WriteDor(const std::vector<std::string>& lines) const {
    dir.Write("DORINFO1.DEF", Dorinfo(lines));
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(InitDoor, FillsTheStateFromBothDropFiles) {
  DropDir d;
  auto lines = SampleDorinfo();
  lines[3] = "COM3";
  lines[8] = std::string(300, 'c');  // cut to the field
  lines[6] = std::string(40, 'f');
  d.WriteDor(lines);
  auto rec = Pattern(476, 0);
  rec[361] = 5;
  rec[364] = 0x80;
  qvl::PutU16(rec, 389, 30);
  d.WriteExit(rec);
  KitRig r;
  int shown = 0, bars = 0;
  r.k.Hooks.ShowCallerInfo = [&](kit::Kit&) { ++shown; };
  r.k.Hooks.DrawStatusBar = [&](kit::Kit&) { ++bars; };
  r.k.State.StatusBarOn = true;
  kit::InitDoor(r.k, '1', d.dir.Path() + "\\");
  const auto& s = r.k.State;
  EXPECT_EQ(s.DropPath, d.dir.Path() + "\\");
  EXPECT_EQ(s.ExitInfoPath, d.dir.Path() + "\\exitinfo.bbs");
  EXPECT_EQ(s.BbsName, "Test BBS");
  EXPECT_EQ(s.SysopName, "Sam Sysop");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.BaudText, "2400 BAUD,N,8,1");
  EXPECT_EQ(s.UserFirst, std::string(35, 'f'));
  EXPECT_EQ(s.UserCity, std::string(255, 'c'));
  EXPECT_TRUE(s.Graphics);
  EXPECT_EQ(s.Security, 50);
  EXPECT_EQ(s.TimeLeft, 45);
  EXPECT_EQ(s.FlagText[0], "X-X-----");
  EXPECT_EQ(s.FlagText[3], "-------X");
  EXPECT_EQ(s.PageLength, 30);
  EXPECT_FALSE(s.QuickFormat);
  EXPECT_TRUE(std::equal(rec.begin(), rec.end(), s.ExitInfo.begin()));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(bars, 1);
}

// One DORINFO line changed at a time and what the kit makes of it.
TEST(InitDoor, LineVariants) {
  struct Case {
    int line;
    std::string text;
    std::function<void(const kit::KitState&)> check;
  } cases[] = {
      {8, "", [](auto& s) { EXPECT_EQ(s.UserName, "JOHN"); }},
      {3, "", [](auto& s) { EXPECT_EQ(s.SysopName, "Sam"); }},
      {4, "COM2",
       [](auto& s) {
         EXPECT_FALSE(s.LocalMode);
         EXPECT_EQ(s.ComPort, 1);
       }},
      {4, "com2",
       [](auto& s) {
         EXPECT_TRUE(s.LocalMode);
         EXPECT_EQ(s.ComPort, 0);
       }},
      {4, "COM5", [](auto& s) { EXPECT_TRUE(s.LocalMode); }},
      {4, "COM22", [](auto& s) { EXPECT_TRUE(s.LocalMode); }},
      {10, "1 ", [](auto& s) { EXPECT_FALSE(s.Graphics); }},
      {11, "70000", [](auto& s) { EXPECT_EQ(s.Security, 65535); }},  // held, never wrapped
      {11, "12x", [](auto& s) { EXPECT_EQ(s.Security, 0); }},
      {12, "45 ", [](auto& s) { EXPECT_EQ(s.TimeLeft, 0); }},
      {12, "   45", [](auto& s) { EXPECT_EQ(s.TimeLeft, 45); }},
      {12, "-5", [](auto& s) { EXPECT_EQ(s.TimeLeft, -5); }},
      {12, "99999999999999999999", [](auto& s) { EXPECT_EQ(s.TimeLeft, 32767); }},
      {12, "65537", [](auto& s) { EXPECT_EQ(s.TimeLeft, 32767); }},
      {12, "", [](auto& s) { EXPECT_EQ(s.TimeLeft, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " = '" + c.text + "'");
    DropDir d;
    auto lines = SampleDorinfo();
    lines[static_cast<size_t>(c.line - 1)] = c.text;
    d.WriteDor(lines);
    d.WriteExit(Pattern(476, 0));
    KitRig r;
    kit::InitDoor(r.k, '1', d.dir.Path());
    c.check(r.k.State);
  }
}

TEST(InitDoor, ShortAndOddDropFiles) {
  DropDir d;
  d.dir.Write("DORINFO1.DEF", "Only BBS\nSam");  // two lines, LF only, no end
  auto rec = Pattern(500, 1);                    // any size above 476: the working form
  qvl::PutU16(rec, 389, 256);                    // low byte 0: PageLength stays
  d.WriteExit(rec);
  KitRig r;
  kit::InitDoor(r.k, '1', d.dir.Path());
  EXPECT_EQ(r.k.State.BbsName, "Only BBS");
  EXPECT_EQ(r.k.State.SysopName, "Sam");
  EXPECT_EQ(r.k.State.UserName, "");
  EXPECT_TRUE(r.k.State.LocalMode);
  EXPECT_EQ(r.k.State.PageLength, 24);
  EXPECT_EQ(kit::RunKit(r.k, [] {}), 0);
  EXPECT_EQ(d.ExitBytes(), rec);  // never rewritten at exit
}

TEST(InitDoor, EndsWithTheDropFileCodes) {
  {
    DropDir d;
    d.WriteExit(Pattern(476, 0));
    KitRig r;
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '1', d.dir.Path()); }), 5);
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '2', d.dir.Path()); }), 5);
  }
  {
    DropDir d;
    d.WriteDor(SampleDorinfo());
    KitRig r;
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '1', d.dir.Path()); }), 4);
    d.WriteExit(Pattern(100, 0));  // too short for one record
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '1', d.dir.Path()); }), 100);
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '1', d.dir.File("nowhere")); }), 6);
    EXPECT_EQ(ExitCodeOf([&] { kit::InitDoor(r.k, '1', d.Exit()); }), 6);  // not a directory
  }
}

TEST(InitDoor, FindsDropFilesInTheCurrentDirectory) {
  DropDir d;
  d.dir.Write("dorinfo1.def", Dorinfo(SampleDorinfo()));
  d.WriteExit(Pattern(476, 0));
  qvltest::CwdGuard cwd(d.dir.Path());
  KitRig r;
  kit::InitDoor(r.k, '1', "");
  EXPECT_EQ(r.k.State.DropPath, "");
  EXPECT_EQ(r.k.State.ExitInfoPath, "exitinfo.bbs");
  EXPECT_EQ(r.k.State.UserName, "JOHN DOE");
}

TEST(DropFilesCheckDir, OneTrailingBackslash) {
  qvltest::TempDir dir;
  KitRig r;
  EXPECT_EQ(kit::CheckDir(r.k, dir.Path()), dir.Path() + "\\");
  EXPECT_EQ(kit::CheckDir(r.k, dir.Path() + "\\"), dir.Path() + "\\");
  r.env.Set("QVL_DRIVE_D", dir.Path());
  dir.MakeDir("Node1");
  EXPECT_EQ(kit::CheckDir(r.k, "D:\\NODE1\\"), "D:\\NODE1\\");
  EXPECT_EQ(ExitCodeOf([&] { kit::CheckDir(r.k, "E:\\NODE1"); }), 6);
}

TEST(DropFilesConvert, QuickFormRoundTripsByteForByte) {
  DropDir d;
  d.WriteDor(SampleDorinfo());
  const auto original = QuickRecord("MAINMENU");
  d.WriteExit(original);
  KitRig r;
  bool hookRan = false;
  r.k.State.ExitHook = [&] {
    hookRan = true;
    EXPECT_EQ(d.ExitBytes().size(), 644u);  // converted back before the hook
  };
  const int code = kit::RunKit(r.k, [&] {
    kit::InitDoor(r.k, '1', d.dir.Path());
    EXPECT_TRUE(r.k.State.QuickFormat);
    EXPECT_EQ(r.k.State.MenuName, "MAINMENU");
    const auto ra = d.ExitBytes();
    ASSERT_EQ(ra.size(), 476u);
    EXPECT_TRUE(std::equal(ra.begin(), ra.begin() + 453, original.begin()));
    EXPECT_EQ(qvl::GetPString(ra, 453, 5), "09:05");
    for (int i = 459; i < 475; ++i) EXPECT_EQ(ra[i], 0) << i;
    EXPECT_EQ(ra[475], original[453]);
    EXPECT_EQ(r.Row(1), "\xFE Converting EXITINFO.BBS to RA 0.03 format");
    qvl::Halt(1);
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(hookRan);
  EXPECT_EQ(d.ExitBytes(), original);
  EXPECT_EQ(d.Entries(), (std::vector<std::string>{"DORINFO1.DEF", "EXITINFO.BBS"}));
  EXPECT_EQ(r.Row(2), "\xFE Converting EXITINFO.BBS to QuickBBS 2.64 format");
  EXPECT_EQ(r.Row(3), "\xFE De-initializing FOSSIL");
}

TEST(DropFilesConvert, WritesTheFixedFieldsOfTheQuickForm) {
  DropDir d;
  auto ra = Pattern(476, 9);
  d.WriteExit(ra);
  KitRig r;
  r.k.State.MenuName = "A-VERY-LONG-MENU";  // cut to the field
  kit::ConvertToQuick(r.k, d.Exit());
  const auto q = d.ExitBytes();
  ASSERT_EQ(q.size(), 644u);
  EXPECT_TRUE(std::equal(q.begin(), q.begin() + 453, ra.begin()));
  EXPECT_EQ(q[453], ra[475]);
  EXPECT_EQ(q[454], 1);
  for (int i = 455; i < 635; ++i) EXPECT_EQ(q[i], 0) << i;
  EXPECT_EQ(qvl::GetPString(q, 635, 8), "A-VERY-L");
  EXPECT_EQ(ExitCodeOf([&] { kit::ConvertToRa(r.k, d.dir.File("missing.bbs")); }), 4);
}

TEST(DropFilesUserFlag, ChangesOneBitOnDisk) {
  DropDir d;
  auto rec = Pattern(476, 0);
  rec[362] = 0x10;
  d.WriteExit(rec);
  KitRig r;
  r.k.State.DropPath = d.dir.Path() + "\\";
  int bars = 0;
  r.k.Hooks.DrawStatusBar = [&](kit::Kit&) { ++bars; };
  r.k.State.StatusBarOn = true;

  kit::SetUserFlag(r.k, 9, 1);  // B1
  auto now = d.ExitBytes();
  EXPECT_EQ(now[362], 0x11);
  now[362] = rec[362];
  EXPECT_EQ(now, rec);  // nothing else changed
  kit::SetUserFlag(r.k, 9, 1);
  kit::SetUserFlag(r.k, 9, 3);
  EXPECT_EQ(d.ExitBytes()[362], 0x11);
  kit::SetUserFlag(r.k, 13, 2);  // B5 off
  EXPECT_EQ(d.ExitBytes()[362], 0x01);
  kit::SetUserFlag(r.k, 32, 1);
  EXPECT_EQ(d.ExitBytes()[364], static_cast<uint8_t>(rec[364] | 0x80));
  EXPECT_EQ(bars, 5);
  const auto before = d.ExitBytes();
  for (int n : {0, 33, 255, -1}) kit::SetUserFlag(r.k, n, 1);
  EXPECT_EQ(d.ExitBytes(), before);
  EXPECT_EQ(bars, 5);
  std::filesystem::remove(d.Exit());
  EXPECT_EQ(ExitCodeOf([&] { kit::SetUserFlag(r.k, 1, 1); }), 4);
}

TEST(DropFilesAdjustTime, ChangesRecordStateAndDorinfo) {
  DropDir d;
  d.WriteDor(SampleDorinfo());
  auto rec = Pattern(476, 0);
  qvl::PutI16(rec, 387, 10);
  qvl::PutU16(rec, 435, 30);
  d.WriteExit(rec);
  KitRig r;
  kit::InitDoor(r.k, '1', d.dir.Path());
  ASSERT_EQ(r.k.State.TimeLeft, 45);

  kit::AdjustTime(r.k, -100);
  auto now = d.ExitBytes();
  EXPECT_EQ(qvl::GetI16(now, 435), -70);
  EXPECT_EQ(qvl::GetI16(now, 387), 110);
  EXPECT_EQ(r.k.State.TimeLeft, -55);
  auto lines = SampleDorinfo();
  lines[11] = "0";
  EXPECT_EQ(d.dir.Read("DORINFO1.DEF"), Dorinfo(lines));

  kit::AdjustTime(r.k, 102);
  EXPECT_EQ(qvl::GetI16(d.ExitBytes(), 435), 32);
  EXPECT_EQ(qvl::GetI16(d.ExitBytes(), 387), 8);
  lines[11] = "32";
  EXPECT_EQ(d.dir.Read("DORINFO1.DEF"), Dorinfo(lines));
  EXPECT_EQ(r.k.State.TimeLeft, 47);

  std::filesystem::remove(d.dir.File("DORINFO1.DEF"));
  EXPECT_EQ(ExitCodeOf([&] { kit::AdjustTime(r.k, 2); }), 5);
  std::filesystem::remove(d.Exit());
  EXPECT_EQ(ExitCodeOf([&] { kit::AdjustTime(r.k, 2); }), 4);
}

TEST(DropFilesHelpers, ExistsAndSize) {
  qvltest::TempDir dir;
  dir.Write("Some.Dat", "12345");
  dir.MakeDir("Sub");
  KitRig r;
  EXPECT_TRUE(kit::DosFileExists(r.k, dir.File("SOME.DAT")));
  EXPECT_TRUE(kit::DosFileExists(r.k, dir.File("sub")));  // a directory counts
  EXPECT_FALSE(kit::DosFileExists(r.k, dir.File("none")));
  EXPECT_FALSE(kit::DosFileExists(r.k, ""));
  // Only the first 79 characters of the name count.
  const size_t room = 79 - dir.Path().size() - 1;
  ASSERT_LT(dir.Path().size(), 70u);
  const std::string name(room, 'N');
  dir.Write(name, "");
  EXPECT_TRUE(kit::DosFileExists(r.k, dir.File(name) + "MORE"));
  EXPECT_FALSE(kit::DosFileExists(r.k, dir.File(name.substr(1)) + "MORE"));
  EXPECT_EQ(kit::FileSizeOf(r.k, dir.File("some.dat")), 5u);
  EXPECT_EQ(kit::FileSizeOf(r.k, dir.File("sub")), 0u);
  EXPECT_EQ(kit::FileSizeOf(r.k, dir.File("none")), 0u);
}

}  // namespace
