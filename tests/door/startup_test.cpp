// Start-up and shutdown of the door: the command line, the login data, the endings and
// their lines, the fault report.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

#include "common/pstring.h"
#include "door/startup.h"
#include "door/termination.h"
#include "doorkit/drop_files.h"
#include "host/errors.h"
#include "host/fake/map_env.h"
#include "host/files.h"
#include "tests/door/door_fixture.h"

namespace {

using doortest::DoorRig;

TEST(DoorCommandLine, SubscriptionLengthAndFlagOption) {
  struct Case {
    std::vector<std::string> params;
    std::string text;
    bool flagOn;
  };
  const Case cases[] = {
      {{}, "365", false},
      {{""}, "365", false},
      {{"123456789", "ON"}, "12345678", true},
      {{"30", "on"}, "30", false},
      {{"30", "ON "}, "30", false},
  };
  host::FakeClock clock;
  host::MapEnv env;
  host::HeadlessConsole console;
  qvl::WindowUnit screen;
  kit::Kit k(clock, env, console, screen);
  for (const auto& c : cases) {
    door::Door d(k);
    d.Options.Params = c.params;
    EXPECT_EQ(door::SubscriptionLengthText(d), c.text);
    EXPECT_EQ(door::FlagOptionOn(d), c.flagOn);
  }
}

TEST(DoorCommandLine, SubscriptionDaysParsing) {
  struct Case {
    std::string text;
    std::optional<int16_t> days;
  };
  const Case cases[] = {
      {"365", 365},
      {"0", 0},
      {"32767", 32767},
      {"abc", 0},
      {"", 0},
      {"12 ", 0},
      {" 12", 12},
      {"+7", 7},
      {"$10", 16},
      {"-0", 0},
      {"32768", std::nullopt},
      {"-1", std::nullopt},
      {"40000", std::nullopt},
      {"99999999", std::nullopt},
      {"$FFFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(door::SubscriptionDays(c.text), c.days) << c.text;
}

TEST(DoorStartup, LengthOutsideRangeStopsBeforeAnythingIsShown) {
  for (const std::string length : {"40000", "-5", "70000"}) {
    DoorRig rig({length});
    const auto exitInfo = rig.ExitInfo();
    EXPECT_EQ(rig.Run(), door::kExitBadCommandLine);
    ASSERT_EQ(rig.errorLines.size(), 1u);
    EXPECT_NE(rig.errorLines[0].find(length), std::string::npos);
    EXPECT_NE(
        std::find(rig.console.finalLines.begin(), rig.console.finalLines.end(), rig.errorLines[0]),
        rig.console.finalLines.end());
    EXPECT_FALSE(rig.console.Seen("Enter your choice: ALICE"));
    EXPECT_EQ(rig.ExitInfo(), exitInfo);
  }
}

TEST(DoorStartup, LoginDateAndPhonesFromTheSecondUserDirectory) {
  DoorRig rig;
  // CONFIG.RA naming a first directory without a user file; the second one has it.
  qvltest::WriteConfigRa(rig.board.SystemDir() + "/CONFIG.RA", "C:\\NOWHERE\\", "C:\\RA\\",
                         "Far Board");
  for (const std::string date : {"03-15-24", "03/15/24"}) {
    auto rec = rig.ExitInfo();
    qvl::PutPString(rec, 426, 8, date);
    host::WriteFileAtomic(rig.Node("EXITINFO.BBS"), std::string(rec.begin(), rec.end()));
    door::ReadDoorConfig(rig.d);
    door::ReadLoginInfo(rig.d);
    door::ReadCallerPhones(rig.d);
    EXPECT_EQ(rig.d.State.SystemName, "Far Board");
    EXPECT_EQ(rig.d.State.LoginDate, "03/15/24");
    EXPECT_EQ(rig.d.State.UsersRecordNo, qvl::sample::kSampleCaller);
    EXPECT_EQ(rig.d.State.Phone1, "217-555-0175");
    EXPECT_EQ(rig.d.State.Phone2, "217-555-0180");
  }
}

TEST(DoorStartup, SysopKeyTable) {
  DoorRig rig;
  door::InstallSysopKeys(rig.d);
  const uint8_t scans[] = {35, 36, 72, 80, 59, 60, 46};
  for (int slot = 0; slot < kit::kKeySlots; ++slot) {
    const auto& e = rig.k.State.SysopKeys[static_cast<size_t>(slot)];
    if (slot < 7) {
      EXPECT_EQ(e.KeyText, std::string({'\0', static_cast<char>(scans[slot])}));
      EXPECT_TRUE(e.Proc);
    } else {
      EXPECT_TRUE(e.KeyText.empty());
    }
  }
  EXPECT_TRUE(rig.k.State.SysopKeysOn);
}

// The console is chosen against the port the kit will use: both read DORINFO1.DEF alike,
// also when its first lines are long.
TEST(DoorStartup, CallerPortAsInitDoorReadsIt) {
  DoorRig rig;
  host::MapEnv env(std::map<std::string, std::string>{
      {"QVL_COM1", "a"}, {"QVL_COM2", "b"}, {"QVL_COM3", "c"}, {"QVL_COM4", "d"}});
  auto lines = rig.Dorinfo();
  using Ports = std::vector<std::string>;
  for (const auto& [name, port, ports] :
       {std::tuple{"local", "COM0", Ports{}}, std::tuple{"COM2", "COM2", Ports{"b"}},
        std::tuple{"lower case is local", "com2", Ports{}}}) {
    lines[3] = port;
    rig.SetDorinfo(lines);
    EXPECT_EQ(door::CallerPortValues(env, kit::ChooseDropFiles(env, "", 0)), ports) << name;
  }
  lines[0] = std::string(70000, 'B');  // a long board name before the port line
  lines[3] = "COM1";
  rig.SetDorinfo(lines);
  EXPECT_EQ(door::CallerPortValues(env, kit::ChooseDropFiles(env, "", 0)), Ports{"a"});
  std::filesystem::remove(rig.Node("DORINFO1.DEF"));
  EXPECT_EQ(door::CallerPortValues(env, kit::ChooseDropFiles(env, "", 0)),
            (Ports{"a", "b", "c", "d"}));
}

TEST(DoorEndings, LineForEachCodeAfterTheFossilLine) {
  EXPECT_EQ(door::TerminationLine(0), " Normal Termination ");
  EXPECT_EQ(door::TerminationLine(1), " Carrier Lost ");
  EXPECT_EQ(door::TerminationLine(2), " Time Limited Exceeded ");
  EXPECT_EQ(door::TerminationLine(3), " User Inactivity Timeout");
  EXPECT_EQ(door::TerminationLine(4), " Exitinfo.BBS not Found ");
  EXPECT_EQ(door::TerminationLine(5), " Dorinfo1.def Not Found ");
  EXPECT_EQ(door::TerminationLine(6), " Directory Read/Change Error");
  EXPECT_EQ(door::TerminationLine(7), "");

  struct Case {
    std::string missing;
    int code;
    std::string line;
  };
  for (const Case& c : {Case{"EXITINFO.BBS", 4, " Exitinfo.BBS not Found "},
                        Case{"DORINFO1.DEF", 5, " Dorinfo1.def Not Found "}}) {
    DoorRig rig;
    std::filesystem::remove(rig.Node(c.missing));
    EXPECT_EQ(rig.Run(), c.code);
    const std::vector<std::string> want{"\xFE De-initializing FOSSIL", c.line};
    EXPECT_EQ(rig.console.finalLines, want);
  }
}

// "none" is no driver on purpose and ends normally; a value that cannot be used is named
// with the reason and ends with its own code.
TEST(DoorEndings, NoFossilWarnsAndEndsNormallyUnlessMisconfigured) {
  struct Case {
    std::string value;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"none",
       0,
       {"Warning! Fossil Not Detected!", "\xFE De-initializing FOSSIL", " Normal Termination "}},
      {"fd:x",
       door::kExitBadPort,
       {"Warning! Fossil Not Detected!",
        "qvldoor: QVL_COM2=\"fd:x\" cannot be used: fd: takes descriptor numbers (fd:N, fd:R,W)",
        "\xFE De-initializing FOSSIL"}},
      {"\x1b[2J\a",  // shown, never acted on
       door::kExitBadPort,
       {"Warning! Fossil Not Detected!",
        "qvldoor: QVL_COM2=\"?[2J?\" cannot be used: not a port value (none, stdio, fd:N, "
        "fd:R,W, /dev/...)",
        "\xFE De-initializing FOSSIL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DoorRig rig;
    auto lines = rig.Dorinfo();
    lines[3] = "COM2";
    rig.SetDorinfo(lines);
    rig.board.Env.Set("QVL_COM2", c.value);
    EXPECT_EQ(rig.Run(), c.code);
    EXPECT_EQ(rig.console.finalLines, c.lines);
    EXPECT_GE(rig.console.Bells(), 1);
    // The console is a terminal here: the board's log gets the reason on standard error too.
    EXPECT_EQ(rig.errorLines.size(), c.code == 0 ? 0u : 1u);
  }
}

// The sysop's terminal goes away under a key read: an ending as on a lost carrier, no fault.
TEST(DoorEndings, ConsoleThatGoesAwayEndsAsALostCarrier) {
  DoorRig rig;
  rig.console.gone = true;
  EXPECT_EQ(rig.Run(), 1);
  ASSERT_FALSE(rig.console.finalLines.empty());
  EXPECT_EQ(rig.console.finalLines.back(), " Carrier Lost ");
  EXPECT_FALSE(rig.k.Exit.Fault.has_value());
}

TEST(DoorFaults, ReportOnConsoleAndAppendedToTheLog) {
  DoorRig rig;
  // An EXITINFO.BBS too short for its record: reading it fails during start-up.
  host::WriteFileAtomic(rig.Node("EXITINFO.BBS"), std::string(300, '\0'));
  host::WriteFileAtomic(rig.Node("PROG_ERR.LOG"), "earlier report\r\n");
  const int code = rig.Run();
  ASSERT_TRUE(rig.k.Exit.Fault);
  const auto& f = *rig.k.Exit.Fault;
  EXPECT_EQ(code, 100);
  EXPECT_EQ(f.Code, 100);
  EXPECT_EQ(f.Offset, 100);
  EXPECT_EQ(f.Segment, door::kOpStartup);
  const std::vector<std::string> lines{"Run-time error occurred", "Exitcode = 100",
                                       "Address of error:", "  Segment: 1", "  Offset:  100"};
  EXPECT_EQ(door::FaultReportLines(f), lines);
  std::vector<std::string> want{"\xFE De-initializing FOSSIL"};
  want.insert(want.end(), lines.begin(), lines.end());
  EXPECT_EQ(rig.console.finalLines, want);
  std::string log = "earlier report\r\n";
  for (const auto& l : lines) log += l + "\r\n";
  EXPECT_EQ(host::ReadWholeFile(rig.Node("PROG_ERR.LOG")), log);
}

// EXITINFO.BBS that cannot be put back into the board's 644-byte form at the end (the sysop
// took it away from the shell): a missing file is the kit's code 4 with its line; one that
// cannot be read is a fault of the exit procedure (Segment 8) with the fault's code, never
// the line of a kit ending.
TEST(DoorFaults, ExitInfoThatCannotBePutBack) {
  constexpr uint8_t kAltH = 35, kAltJ = 36;
  for (const bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory in its place" : "missing");
    DoorRig rig;
    kit::ConvertToQuick(rig.k, rig.Node("EXITINFO.BBS"));  // as the board wrote it
    rig.console.finalLines.clear();
    rig.board.Env.Set("COMSPEC", "/opt/dos/command");
    rig.d.RunShell = [&](const std::string&, std::string_view) {
      std::filesystem::remove(rig.Node("EXITINFO.BBS"));
      if (directory) std::filesystem::create_directory(rig.Node("EXITINFO.BBS"));
      return 0;
    };
    rig.console.Extended(kAltJ);
    rig.console.Extended(kAltH);
    const int code = rig.Run();
    EXPECT_EQ(rig.k.Exit.FailedStep, kit::ExitStep::kExitInfoForm);
    // What follows the conversion's own line.
    const auto& lines = rig.console.finalLines;
    const auto convert = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("QuickBBS") != std::string::npos;
    });
    ASSERT_NE(convert, lines.end());
    const std::vector<std::string> after(convert + 1, lines.end());
    std::vector<std::string> want{"\xFE De-initializing FOSSIL"};
    if (!directory) {
      EXPECT_EQ(code, 4);
      EXPECT_FALSE(rig.k.Exit.Fault);
      want.emplace_back(" Exitinfo.BBS not Found ");
      EXPECT_EQ(after, want);
      continue;
    }
    const kit::FaultRecord fault{kit::kFaultFileError, door::kOpExit, host::kAccessDenied};
    ASSERT_TRUE(rig.k.Exit.Fault);
    EXPECT_EQ(*rig.k.Exit.Fault, fault);
    EXPECT_EQ(code, kit::kFaultFileError);
    const auto report = door::FaultReportLines(fault);
    EXPECT_EQ(report[3], "  Segment: 8");
    want.insert(want.end(), report.begin(), report.end());
    EXPECT_EQ(after, want);
    EXPECT_TRUE(std::filesystem::exists(rig.Node("PROG_ERR.LOG")));
  }
}

}  // namespace
