// The system log: off unless QVL_SYSLOG=1; one datagram of syslog(3)'s form per record, one
// line whatever the text holds.
#include <unistd.h>

#include <cctype>

#include <gtest/gtest.h>

#include "host/fake/map_env.h"
#include "host/syslog.h"
#include "tests/support/log_capture.h"

namespace {

TEST(Syslog, RecordsInSyslogFormOnOneLine) {
  qvltest::LogCapture capture;
  host::MapEnv env({{"QVL_SYSLOG", "1"}, {"QVL_SYSLOG_SOCKET", capture.Path()}});
  auto log = host::OpenEventLog(env, "qvltest");
  log->Record("node 1, caller \"Bob\nEvil\x1b[2J\": signed up");
  log->Record("second");
  const auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  // "<14>Mmm dd hh:mm:ss qvltest[pid]: text": user facility, info priority, local time.
  const std::string& r = records[0];
  ASSERT_GT(r.size(), 20u);
  EXPECT_EQ(r.substr(0, 4), "<14>");
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(r[4])) && r[7] == ' ' && r[10] == ' ' &&
              r[13] == ':' && r[16] == ':' && r[19] == ' ')
      << r;
  EXPECT_EQ(r.substr(20), "qvltest[" + std::to_string(getpid()) +
                              "]: node 1, caller \"Bob\\x0AEvil\\x1B[2J\": signed up");
  EXPECT_EQ(capture.Texts("qvltest").back(), "second");
}

TEST(Syslog, OffUnlessSwitchedOn) {
  for (const char* value : {"", "0", "yes", "ON"}) {
    qvltest::LogCapture capture;
    host::MapEnv env({{"QVL_SYSLOG_SOCKET", capture.Path()}});
    if (*value) env.Set("QVL_SYSLOG", value);
    host::OpenEventLog(env, "qvltest")->Record("nothing");
    EXPECT_TRUE(capture.Records().empty()) << value;
  }
}

TEST(Syslog, UndeliverableRecordIsDropped) {
  host::MapEnv env({{"QVL_SYSLOG", "1"}, {"QVL_SYSLOG_SOCKET", "/nonexistent/log"}});
  host::OpenEventLog(env, "qvltest")->Record("lost");  // no throw, no signal
  EXPECT_EQ(host::OneLine("a\tb\x7f\x80\x9b[2J\xff~"), "a\\x09b\\x7F\\x80\\x9B[2J\\xFF~");
}

}  // namespace
