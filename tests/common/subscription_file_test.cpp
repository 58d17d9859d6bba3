#include "common/subscription_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "host/paths.h"

#include "tests/support/board.h"

namespace {

using qvl::SubscriptionRecord;

SubscriptionRecord Sample(const std::string& name = "JOHN SMITH") {
  return SubscriptionRecord{name, 7, 30, "01/01/94", "01/01/95", 365};
}

TEST(SubscriptionRecord, LayoutOfTheSixtyBytes) {
  auto b = qvl::EncodeSubscription(Sample());
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 11), "JOHN SMITH");
  EXPECT_EQ(b[11], 0);  // padding is zero
  EXPECT_EQ(b[36] | b[37] << 8, 7);
  EXPECT_EQ(b[38] | b[39] << 8, 30);
  EXPECT_EQ(b[40], 8);
  EXPECT_EQ(std::string(b.begin() + 41, b.begin() + 49), "01/01/94");
  EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 58), "01/01/95");
  EXPECT_EQ(b[58] | b[59] << 8, 365);
  EXPECT_EQ(qvl::DecodeSubscription(b), Sample());

  SubscriptionRecord neg = Sample();
  neg.SubscriptionDays = -2;
  EXPECT_EQ(qvl::DecodeSubscription(qvl::EncodeSubscription(neg)).SubscriptionDays, -2);
}

TEST(SubscriptionRecord, LongTextsAreCutAndDamagedLengthsStayInTheirField) {
  std::string n35(35, 'N');
  EXPECT_EQ(qvl::DecodeSubscription(qvl::EncodeSubscription(Sample(n35))).SubscriberName, n35);
  EXPECT_EQ(qvl::DecodeSubscription(qvl::EncodeSubscription(Sample(n35 + "XYZ"))).SubscriberName,
            n35);
  // Length bytes of 255: each text ends at its own field's end.
  auto b = qvl::EncodeSubscription(Sample());
  b[0] = 255;
  b[40] = 200;
  b[49] = 9;
  SubscriptionRecord r = qvl::DecodeSubscription(b);
  EXPECT_EQ(r.SubscriberName.size(), 35u);
  EXPECT_EQ(r.SubscriptionStart, "01/01/94");
  EXPECT_EQ(r.SubscriptionEnd, "01/01/95");
  // A short buffer reads as zeros past its end.
  std::array<uint8_t, 3> shortRec{200, 'A', 'B'};
  EXPECT_EQ(qvl::DecodeSubscription(shortRec).SubscriberName, "AB");
}

TEST(SubscriptionFile, MissingEmptyAppendRewriteAndPartialTail) {
  qvltest::TempDir t;
  EXPECT_TRUE(qvl::ReadAllSubscriptions(t.Path()).empty());
  int err = 0;
  EXPECT_FALSE(qvl::SubscriptionFile::TryOpen(host::OpenMode::ReadOnly, t.Path(), &err));
  EXPECT_EQ(err, 2);

  t.Write("USERDATA.DAT", "");
  EXPECT_EQ(qvl::StoreSubscription(Sample("A"), t.Path()), 0);  // empty file: record 0
  EXPECT_EQ(qvl::StoreSubscription(Sample("B"), t.Path()), 1);
  EXPECT_FALSE(host::FileExists(t.File("UserData.Dat")) &&
               host::ResolveExisting(t.File("UserData.Dat")) != t.File("USERDATA.DAT"));

  auto f = qvl::SubscriptionFile::Open(host::OpenMode::ReadWrite, t.Path());
  EXPECT_EQ(f.Count(), 2);
  f.Rewrite(0, Sample("C"));
  EXPECT_EQ(f.Read(0).SubscriberName, "C");
  EXPECT_EQ(f.Read(1).SubscriberName, "B");
  EXPECT_EQ(f.Pos(), 2);
  EXPECT_FALSE(f.ReadNext());
  f.Seek(1);
  EXPECT_EQ(f.ReadNext()->SubscriberName, "B");
  f.Close();

  // A trailing partial record belongs to no record.
  std::string data = t.Read("USERDATA.DAT") + std::string(17, 'x');
  t.Write("USERDATA.DAT", data);
  auto all = qvl::ReadAllSubscriptions(t.Path());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].SubscriberName, "C");
}

TEST(SubscriptionFile, CreatedWhenMissing) {
  qvltest::TempDir t;
  EXPECT_EQ(qvl::StoreSubscription(Sample(), t.Path()), 0);
  EXPECT_EQ(qvltest::ReadUserData(t.File("UserData.Dat")), std::vector{Sample()});
}

// Sixteen processes append 200 records each to one file at the same moment: every record
// is there exactly once, whole.
TEST(SubscriptionFile, ConcurrentAppendsNeverShareARecordNumber) {
  qvltest::TempDir t;
  constexpr int kProcs = 16, kEach = 200;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(3);  // released together when the pipe closes
      try {
        for (int i = 0; i < kEach; ++i) {
          // Each append opens the file as a node would, creating it when missing.
          SubscriptionRecord r{"NODE " + std::to_string(p) + " REC " + std::to_string(i),
                               static_cast<uint16_t>(p),
                               static_cast<uint16_t>(i),
                               "03/15/24",
                               "03/15/25",
                               365};
          qvl::StoreSubscription(r, t.Path());
        }
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(*host::FileSize(t.File("UserData.Dat")), kProcs * kEach * 60);
  auto all = qvl::ReadAllSubscriptions(t.Path());
  ASSERT_EQ(all.size(), static_cast<size_t>(kProcs * kEach));
  std::set<std::pair<int, int>> seen;
  for (const auto& r : all) {
    EXPECT_EQ(r.SubscriberName, "NODE " + std::to_string(r.UsersRecordNo) + " REC " +
                                    std::to_string(r.SignupSecurity));
    EXPECT_EQ(r.SubscriptionDays, 365);
    seen.insert({r.UsersRecordNo, r.SignupSecurity});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcs * kEach));
}

}  // namespace
