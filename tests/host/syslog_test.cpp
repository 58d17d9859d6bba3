// The system log: off unless QVL_SYSLOG=1; one datagram of syslog(3)'s form per record, one
// line whatever the text holds.
#include <unistd.h>

#include <regex>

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
  const std::regex form(R"(<14>[A-Z][a-z]{2} [ 123][0-9] \d\d:\d\d:\d\d qvltest\[(\d+)\]: (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(records[0], m, form)) << records[0];
  EXPECT_EQ(m[1].str(), std::to_string(getpid()));
  EXPECT_EQ(m[2].str(), "node 1, caller \"Bob\\x0AEvil\\x1B[2J\": signed up");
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
  EXPECT_EQ(host::OneLine("a\tb\x7f"), "a\\x09b\\x7F");
}

}  // namespace
