#include "sample/sample_board.h"

#include <gtest/gtest.h>

#include "common/dates.h"
#include "common/pstring.h"
#include "common/strings.h"
#include "host/files.h"
#include "tests/support/board.h"

namespace {

// The generated tree hangs together: the programs find every file the way a board's
// programs would, and the drop files describe a caller of the user file.
TEST(SampleBoard, TreeIsConsistent) {
  host::LocalTime today{2024, 3, 15, 10, 30, 0, 5};
  qvltest::TestBoard b = qvltest::MakeSampleBoard(today);
  qvltest::CwdGuard cwd(b.NodeDir());

  qvl::SystemConfig cfg = qvl::ReadSystemConfig(b.Env);
  ASSERT_TRUE(cfg.Found);
  EXPECT_EQ(cfg.UserFileDir1, "C:\\RA\\");
  EXPECT_EQ(cfg.SystemName, "Sample Board");
  ASSERT_TRUE(qvl::OpenUserFile(cfg, b.Env));

  std::string exit = host::ReadWholeFile("exitinfo.bbs");
  ASSERT_EQ(exit.size(), 476u);
  std::span<const uint8_t> ex(reinterpret_cast<const uint8_t*>(exit.data()), exit.size());
  uint16_t recNo = qvl::GetU16(ex, 445);
  EXPECT_EQ(qvl::GetPString(ex, 426, 8), "03-15-24");
  auto users = qvltest::ReadUsersBbs(b.SystemDir() + "/USERS.BBS");
  ASSERT_LT(recNo, users.size());
  EXPECT_TRUE(std::equal(users[recNo].raw.begin(), users[recNo].raw.end(), ex.begin() + 241));
  EXPECT_EQ(qvl::ReadCallerPhones(cfg, b.Env, recNo).Phone1, users[recNo].Phone1());

  auto lines = host::ReadLines("dorinfo1.def");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[3], "COM0");
  EXPECT_EQ(qvl::CapitalizeWords(lines[6] + " " + lines[7]), users[recNo].Name());
  EXPECT_EQ(qvl::sample::MakeDorinfo(qvl::sample::RemoteDorinfo(2)).find("COM2\r\n19200 "),
            std::string("Sample Board\r\nSAM\r\nSYSOP\r\n").size());

  for (const char* f : {"DISCLAIM.ASC", "DISCLAIM.ANS", "REGS.ASC", "REGS.ANS"})
    EXPECT_TRUE(host::IsRegularFile(f)) << f;
  EXPECT_NE(host::ReadWholeFile("REGS.ANS").find("\x1b["), std::string::npos);

  // Subscriptions: each subscriber is a board user; some have run out today, some not.
  int runOut = 0, running = 0;
  for (const auto& s : qvl::ReadAllSubscriptions(".")) {
    std::string name = s.SubscriberName;
    EXPECT_EQ(qvl::FindExpiredUser(cfg, b.Env, name).value().RecordNo, s.UsersRecordNo);
    std::string start = s.SubscriptionStart;
    qvl::ReplaceChar(start, '-', '/');
    int32_t since = qvl::DayDifference(qvl::DateDay(start, 1), qvl::DateMonth(start, 1),
                                       qvl::DateYear(start, 1) % 100, 15, 3, 24);
    (s.SubscriptionDays <= since ? runOut : running)++;
  }
  EXPECT_EQ(runOut, 3);
  EXPECT_EQ(running, 2);
}

}  // namespace
